// ovanscan's switches, the exit-code rules and the UTF-8 of redirected output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/options.h"
#include "console/utf8.h"

using namespace console;

namespace {

// Each wide character is converted to char on its own, so the text reads correctly in failure
// messages only while it stays ASCII; it is used for labels only, never for a compared value.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

TEST(ParseArguments, SoundCommandLines) {
    {
        // Bare paths with no switch give Scan mode; every other field is expected to keep its
        // default of empty, false or FileAction::None.
        const ParsedOptions p = ParseArguments({L"C:\\Data", L"D:\\"});
        // ASSERT rather than EXPECT, because the fields below mean nothing once parsing has
        // failed.
        ASSERT_EQ(p.error, L"");
        EXPECT_EQ(p.options.mode, Mode::Scan);
        EXPECT_EQ(p.options.paths, (std::vector<std::wstring>{L"C:\\Data", L"D:\\"}));
        EXPECT_EQ(p.options.extensionEntry, "");
        EXPECT_EQ(p.options.database, L"");
        EXPECT_FALSE(p.options.memory || p.options.endProcesses || p.options.repair || p.options.quiet || p.options.verbose);
        EXPECT_EQ(p.options.action, FileAction::None);
    }
    {
        // Every scan switch at once, with the path last: a path may follow any number of switches.
        const ParsedOptions p = ParseArguments({L"--memory", L"--end-processes", L"--repair", L"--remove",
                                                L"--database=E:\\db\\HVX.EVD", L"--log=C:\\scan.log", L"--verbose",
                                                L"--extension=exe", L"C:\\"});
        ASSERT_EQ(p.error, L"");
        const Options& o = p.options;
        EXPECT_TRUE(o.memory && o.endProcesses && o.repair && o.verbose);
        EXPECT_EQ(o.action, FileAction::Remove);
        EXPECT_EQ(o.database, L"E:\\db\\HVX.EVD");
        EXPECT_EQ(o.log, L"C:\\scan.log");
        // The short value "exe" is expanded to the whole upper-case entry of the extension list,
        // not kept as typed.
        EXPECT_EQ(o.extensionEntry, "*.EXE - Application");
        EXPECT_EQ(o.paths, std::vector<std::wstring>{L"C:\\"});
    }
    {
        const ParsedOptions p = ParseArguments({L"--signature", L"--name=W32.TEST.A", L"a.exe", L"samples"});
        ASSERT_EQ(p.error, L"");
        EXPECT_EQ(p.options.mode, Mode::Signature);
        EXPECT_TRUE(p.options.hasName);
        EXPECT_EQ(p.options.name, L"W32.TEST.A");
        EXPECT_EQ(p.options.paths.size(), 2u);
    }
    {
        // --sampled is accepted only together with --signature; without it the signature lines
        // stay exact, as the next check shows.
        const ParsedOptions p = ParseArguments({L"--signature", L"--sampled", L"a.exe"});
        ASSERT_EQ(p.error, L"");
        EXPECT_TRUE(p.options.sampled);
        EXPECT_FALSE(ParseArguments({L"--signature", L"a.exe"}).options.sampled);  // exact lines by default
    }
    {
        // Switches and paths may interleave: the paths keep their order (a.exe, then b.exe) and
        // the switch between them still applies.
        const ParsedOptions p = ParseArguments({L"--allow", L"a.exe", L"--database=E:\\x.evd", L"b.exe"});
        ASSERT_EQ(p.error, L"");
        EXPECT_EQ(p.options.mode, Mode::Allow);
        EXPECT_EQ(p.options.paths, (std::vector<std::wstring>{L"a.exe", L"b.exe"}));
        EXPECT_EQ(p.options.database, L"E:\\x.evd");
    }
    {
        // --check-database takes its file from the switch itself and needs no path.
        const ParsedOptions p = ParseArguments({L"--check-database=HVX.EVD"});
        ASSERT_EQ(p.error, L"");
        EXPECT_EQ(p.options.mode, Mode::CheckDatabase);
        EXPECT_EQ(p.options.checkDatabase, L"HVX.EVD");
    }
    // --help and --version win over everything else that is sound, paths or not.
    EXPECT_EQ(ParseArguments({L"--help"}).options.mode, Mode::Help);
    // The path comes before --version here, and Version still wins, so the switch's position does
    // not matter.
    EXPECT_EQ(ParseArguments({L"C:\\", L"--version"}).options.mode, Mode::Version);
    EXPECT_EQ(ParseArguments({L"--quarantine", L"C:\\"}).options.action, FileAction::Quarantine);
    // After "--" a name that looks like a switch is a path.
    EXPECT_EQ(ParseArguments({L"--", L"--memory"}).options.paths, std::vector<std::wstring>{L"--memory"});
    // The switch-looking name after "--" must not set the flag it spells.
    EXPECT_FALSE(ParseArguments({L"--", L"--memory"}).options.memory);
}

TEST(ParseArguments, EveryExtensionOfTheListInAnySpelling) {
    // Each value is spelled differently (upper, lower or mixed case, a leading "." or "*.") and
    // must map to the same list entry as the bare upper-case name.
    const struct {
        std::wstring value;
        std::string entry;
    } cases[] = {
        {L"BAT", "*.BAT - MS-DOS Batch File"},       {L"cmd", "*.CMD - Windows NT Command Script"},
        {L".com", "*.COM - MS-DOS Application"},     {L"*.DLL", "*.DLL - Application Extension"},
        {L"Exe", "*.EXE - Application"},             {L"ocx", "*.OCX - ActiveX Control"},
        {L"PIF", "*.PIF - Shortcut to MS-DOS Program"}, {L"scr", "*.SCR - Screen Saver"},
    };
    for (const auto& c : cases) {
        // A path is added so that a missing path cannot be what makes the case fail.
        const ParsedOptions p = ParseArguments({L"--extension=" + c.value, L"C:\\"});
        EXPECT_EQ(p.error, L"") << Narrow(c.value);
        EXPECT_EQ(p.options.extensionEntry, c.entry) << Narrow(c.value);
    }
}

TEST(ParseArguments, FaultyCommandLinesAreErrors) {
    // Only the presence of an error is checked here; the exact wording is left free except for the
    // --bogus check below.
    const std::vector<std::vector<std::wstring>> cases = {
        {},                                        // nothing to scan
        {L"--memory"},                             // still nothing to scan
        {L"--bogus", L"C:\\"},
        {L"--extension=TXT", L"C:\\"},
        {L"--extension=", L"C:\\"},
        {L"--database=", L"C:\\"},
        {L"--log=", L"C:\\"},
        {L"--remove", L"--quarantine", L"C:\\"},
        {L"--quiet", L"--verbose", L"C:\\"},
        {L"--signature"},
        {L"--signature", L"--name=", L"a.exe"},
        {L"--signature", L"--name=A;B", L"a.exe"},
        {L"--name=A", L"C:\\"},                    // --name without --signature
        {L"--check-database=a.evd", L"C:\\"},
        {L"--check-database=a.evd", L"--signature", L"x"},
        {L"--check-database="},
        {L"--MEMORY", L"C:\\"},                    // switches are lower case
        {L"--sampled", L"C:\\"},                   // --sampled without --signature
        {L"--allow"},                              // nothing to allow
        {L"--allow", L"--signature", L"a.exe"},
    };
    for (const auto& arguments : cases) {
        const ParsedOptions p = ParseArguments(arguments);
        std::string shown;
        // The arguments are joined with spaces so that a failure shows the whole command line.
        for (const std::wstring& a : arguments) shown += Narrow(a) + " ";
        EXPECT_NE(p.error, L"") << shown;
    }
    // A single dash makes no switch: "-memory" is a name like any other.
    EXPECT_EQ(ParseArguments({L"-memory", L"C:\\"}).options.paths.size(), 2u);
    // The message names the offending switch.
    EXPECT_NE(ParseArguments({L"--bogus", L"C:\\"}).error.find(L"--bogus"), std::wstring::npos);
}

TEST(ParseArguments, AnOptionThatDoesNothingInTheChosenModeIsAnError) {
    // The expected text is matched exactly, so these messages are fixed output and changing their
    // wording breaks these cases.
    const struct {
        std::vector<std::wstring> arguments;
        std::wstring error;  // empty: sound
    } cases[] = {
        {{L"--signature", L"--log=x.log", L"a.exe"}, L"--log does nothing with --signature"},
        {{L"--signature", L"--database=x.evd", L"a.exe"}, L"--database does nothing with --signature"},
        {{L"--signature", L"--memory", L"a.exe"}, L"--memory does nothing with --signature"},
        {{L"--signature", L"--end-processes", L"a.exe"}, L"--end-processes does nothing with --signature"},
        {{L"--signature", L"--repair", L"a.exe"}, L"--repair does nothing with --signature"},
        {{L"--signature", L"--remove", L"a.exe"}, L"--remove does nothing with --signature"},
        {{L"--signature", L"--quarantine", L"a.exe"}, L"--quarantine does nothing with --signature"},
        {{L"--signature", L"--quiet", L"a.exe"}, L"--quiet does nothing with --signature"},
        {{L"--signature", L"--verbose", L"a.exe"}, L"--verbose does nothing with --signature"},
        {{L"--signature", L"--extension=exe", L"--name=W32.A", L"a"}, L""},
        {{L"--check-database=a.evd", L"--database=b.evd"}, L"--database does nothing with --check-database"},
        {{L"--check-database=a.evd", L"--extension=exe"}, L"--extension does nothing with --check-database"},
        {{L"--check-database=a.evd", L"--memory"}, L"--memory does nothing with --check-database"},
        {{L"--check-database=a.evd", L"--end-processes"}, L"--end-processes does nothing with --check-database"},
        {{L"--check-database=a.evd", L"--repair"}, L"--repair does nothing with --check-database"},
        {{L"--check-database=a.evd", L"--remove"}, L"--remove does nothing with --check-database"},
        {{L"--check-database=a.evd", L"--quarantine"}, L"--quarantine does nothing with --check-database"},
        {{L"--check-database=a.evd", L"--log=x.log"}, L"--log does nothing with --check-database"},
        {{L"--check-database=a.evd", L"--verbose"}, L"--verbose does nothing with --check-database"},
        {{L"--check-database=a.evd", L"--name=W32.A"}, L"--name does nothing with --check-database"},
        {{L"--check-database=a.evd", L"--quiet"}, L""},  // it drops the count line
        // A scan uses every option but --name.
        {{L"--database=x.evd", L"--extension=exe", L"--memory", L"--end-processes", L"--repair", L"--quarantine",
          L"--log=x.log", L"--quiet", L"C:\\"},
         L""},
    };
    // Each case checks the whole error text; an empty expected text asserts the line parses with
    // no error.
    for (const auto& c : cases) {
        std::string shown;
        for (const std::wstring& a : c.arguments) shown += Narrow(a) + " ";
        EXPECT_EQ(ParseArguments(c.arguments).error, c.error) << shown;
    }
}

TEST(ParseArguments, ATrailingQuoteIsTheBackslashTheCommandLineRulesTookAway) {
    // ovanscan "D:\" arrives as D:" (backslash-quote is a literal quote).
    EXPECT_EQ(ParseArguments({L"D:\""}).options.paths, std::vector<std::wstring>{L"D:\\"});
    EXPECT_EQ(ParseArguments({L"--signature", L"C:\\samples\""}).options.paths,
              std::vector<std::wstring>{L"C:\\samples\\"});
    // A path with no trailing quote is left unchanged.
    EXPECT_EQ(ParseArguments({L"C:\\plain"}).options.paths, std::vector<std::wstring>{L"C:\\plain"});
}

TEST(ExitCode, ADetectionOutranksAnErrorAndAStopNeverGivesZero) {
    // The eight cases cover every combination of the three flags: found alone decides 1, otherwise
    // error or stopped gives 2, and only all three false gives 0.
    const struct {
        bool found, error, stopped;
        int code;
    } cases[] = {
        {false, false, false, 0}, {true, false, false, 1}, {false, true, false, 2},
        {true, true, false, 1},   {false, false, true, 2}, {true, false, true, 1},
        {false, true, true, 2},   {true, true, true, 1},
    };
    for (const auto& c : cases) {
        // A default Outcome has its three flags set from the case before it is turned into an exit
        // code.
        Outcome outcome;
        outcome.found = c.found;
        outcome.error = c.error;
        outcome.stopped = c.stopped;
        EXPECT_EQ(ExitCode(outcome), c.code) << c.found << c.error << c.stopped;
    }
}

// The cases cover one, two, three and four UTF-8 bytes per character, and U+FFFD (EF BF BD) for
// surrogates that do not pair.
TEST(ToUtf8, EncodesEveryPlaneAndReplacesLoneSurrogates) {
    const struct {
        std::wstring text;
        std::string utf8;
    } cases[] = {
        {L"", ""},
        {L"C:\\a.exe: OK", "C:\\a.exe: OK"},
        {L"\u00E9", "\xC3\xA9"},
        {L"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {L"\u0416\u0416\u0416", "\xD0\x96\xD0\x96\xD0\x96"},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},   // a surrogate pair: U+1F600
        {std::wstring{wchar_t(0xD83D), L'x'}, "\xEF\xBF\xBDx"},                 // a high one alone
        {std::wstring{L'x', wchar_t(0xDE00)}, "x\xEF\xBF\xBD"},                 // a low one alone
        {std::wstring{wchar_t(0xD83D)}, "\xEF\xBF\xBD"},                        // a high one at the end
    };
    for (const auto& c : cases) EXPECT_EQ(ToUtf8(c.text), c.utf8) << c.utf8;
}

TEST(ParseArguments, Update) {
    {
        // A source given with the switch is stored as written, together with --force and a timeout
        // of 5 seconds.
        const ParsedOptions p = ParseArguments({L"--update=http://127.0.0.1:8000/db/", L"--force", L"--timeout=5"});
        ASSERT_EQ(p.error, L"");
        EXPECT_EQ(p.options.mode, Mode::Update);
        EXPECT_EQ(p.options.updateSource, L"http://127.0.0.1:8000/db/");
        EXPECT_TRUE(p.options.force);
        EXPECT_EQ(p.options.timeoutSeconds, 5u);
    }
    {
        // A bare --update leaves the source empty, meaning the one remembered from earlier is
        // used; --quiet is accepted in this mode.
        const ParsedOptions p = ParseArguments({L"--update", L"--quiet"});
        ASSERT_EQ(p.error, L"");
        EXPECT_EQ(p.options.mode, Mode::Update);
        EXPECT_EQ(p.options.updateSource, L"");  // the remembered one
        EXPECT_FALSE(p.options.force);
    }
    // --update takes no path and no option of the other modes, and --force and --timeout are
    // refused outside it.
    const std::vector<std::vector<std::wstring>> wrong = {
        {L"--update="},
        {L"--update", L"C:\\"},
        {L"--update", L"--signature", L"a.exe"},
        {L"--update", L"--check-database=HVX.EVD"},
        {L"--update", L"--database=X.EVD"},
        {L"--update", L"--memory"},
        {L"--force", L"C:\\"},
        {L"--timeout=5", L"C:\\"},
        {L"--update", L"--timeout=0"},
        {L"--update", L"--timeout=x"},
    };
    // Each case is non-empty, so back() is defined; the last argument labels the failure.
    for (const auto& arguments : wrong) EXPECT_NE(ParseArguments(arguments).error, L"") << Narrow(arguments.back());
}

// --timeout takes digits alone, from 1 to 1800 seconds (the time a whole update may take): a
// value with anything else in it, or beyond that, is refused rather than read as another number.
TEST(ParseArguments, TimeoutIsAWholeNumberOfSecondsWithinItsBound) {
    // The cases cover the accepted bounds 1 and 1800, leading zeros, a sign, spaces, trailing
    // units, and values too large for 32 bits.
    const struct {
        const wchar_t* value;
        unsigned seconds;  // 0: refused
    } cases[] = {
        {L"1", 1},      {L"60", 60},     {L"1800", 1800}, {L"0060", 60},
        {L"12a5", 0},   {L"30s", 0},     {L"10000005", 0}, {L"1801", 0},
        {L"", 0},       {L"0", 0},       {L"-5", 0},       {L"+5", 0},
        {L" 5", 0},     {L"5 ", 0},      {L"4294967301", 0}, {L"99999999999999999999", 0},
    };
    for (const auto& c : cases) {
        // --update is always present, because --timeout is an error in any other mode.
        const ParsedOptions p = ParseArguments({L"--update", std::wstring(L"--timeout=") + c.value});
        // A zero in the table marks a refused value, since 0 itself is never an accepted timeout.
        if (c.seconds) {
            EXPECT_EQ(p.error, L"") << Narrow(c.value);
            EXPECT_EQ(p.options.timeoutSeconds, c.seconds) << Narrow(c.value);
        } else {
            // Every refused value, whether malformed or out of range, gets this one message, so
            // the wording is checked exactly.
            EXPECT_EQ(p.error, L"--timeout needs a whole number of seconds from 1 to 1800: --timeout=SECONDS")
                << Narrow(c.value);
        }
    }
}
