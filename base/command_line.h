// A command line as Windows hands it to a program (GetCommandLineW), split into arguments. Plain
// C++: no Windows headers, so both front ends and their native tests share one splitter.
#pragma once

#include <string>
#include <vector>

// The arguments of a command line by the rules of the C runtime and CommandLineToArgvW: white
// space (space, tab) separates arguments outside quotes; a double quote starts or ends a quoted
// part; 2n backslashes before a quote give n backslashes and the quote acts, 2n+1 give n
// backslashes and a literal quote; backslashes elsewhere are literal; "" inside a quoted part is
// a literal quote. The first argument, the program's name, ends at the first white space outside
// quotes and takes backslashes literally. An empty line gives no arguments.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line);

// What follows the program's name on the command line, without the white space around it.
std::wstring ArgumentsText(const std::wstring& line);

// A folder or drive named alone on a command line, as Explorer's verbs ("%1") and "Send To" pass
// it: the text after the program's name, and when it begins with a quote, up to the next quote
// (no Windows name holds one; so "D:\" stays D:\ where the general rules would make it D:").
// The empty text when nothing follows the program's name.
std::wstring SinglePathArgument(const std::wstring& line);
