# Sourced: which Windows widths this machine can run under Wine.
# Some kernels execute no 32-bit x86 programs at all; 32-bit Wine can't start there. Asking the
# system's own 32-bit loader tells, where the processor alone would not.

# Sets OVA_NO32_REASON and returns 1 when 32-bit programs can't run here.
ova_can_run_32bit() {
  OVA_NO32_REASON=""
  local loader=/lib/ld-linux.so.2
  if [ ! -e "$loader" ]; then
    OVA_NO32_REASON="there is no 32-bit loader ($loader; package libc6:i386)"
    return 1
  fi
  local out
  if ! out="$("$loader" --version 2>&1 | head -n 1)"; then
    OVA_NO32_REASON="this kernel does not execute 32-bit programs ($loader --version: ${out:-failed})"
    return 1
  fi
  if [ ! -x /usr/lib/wine/wine ]; then
    OVA_NO32_REASON="32-bit Wine is not installed (package wine32:i386)"
    return 1
  fi
  return 0
}

# The widths whose programs this machine can run, 64-bit first: "win64 win32" or "win64".
ova_runnable_widths() {
  if ova_can_run_32bit; then echo "win64 win32"; else echo "win64"; fi
}
