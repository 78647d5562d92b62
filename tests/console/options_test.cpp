// ovanscan's switches, the exit-code rules and the UTF-8 of redirected output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/options.h"
#include "console/utf8.h"

using namespace console;

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

TEST(ParseArguments, SoundCommandLines) {
    {
        const ParsedOptions p = ParseArguments({L"C:\\Data", L"D:\\"});
        ASSERT_EQ(p.error, L"");
        EXPECT_EQ(p.options.mode, Mode::Scan);
        EXPECT_EQ(p.options.paths, (std::vector<std::wstring>{L"C:\\Data", L"D:\\"}));
        EXPECT_EQ(p.options.extensionEntry, "");
        EXPECT_EQ(p.options.database, L"");
        EXPECT_FALSE(p.options.memory || p.options.endProcesses || p.options.repair || p.options.quiet || p.options.verbose);
        EXPECT_EQ(p.options.action, FileAction::None);
    }
    {
        const ParsedOptions p = ParseArguments({L"--memory", L"--end-processes", L"--repair", L"--remove",
                                                L"--database=E:\\db\\HVX.EVD", L"--log=C:\\scan.log", L"--verbose",
                                                L"--extension=exe", L"C:\\"});
        ASSERT_EQ(p.error, L"");
        const Options& o = p.options;
        EXPECT_TRUE(o.memory && o.endProcesses && o.repair && o.verbose);
        EXPECT_EQ(o.action, FileAction::Remove);
        EXPECT_EQ(o.database, L"E:\\db\\HVX.EVD");
        EXPECT_EQ(o.log, L"C:\\scan.log");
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
        const ParsedOptions p = ParseArguments({L"--check-database=HVX.EVD"});
        ASSERT_EQ(p.error, L"");
        EXPECT_EQ(p.options.mode, Mode::CheckDatabase);
        EXPECT_EQ(p.options.checkDatabase, L"HVX.EVD");
    }
    // --help and --version win over everything else that is sound, paths or not.
    EXPECT_EQ(ParseArguments({L"--help"}).options.mode, Mode::Help);
    EXPECT_EQ(ParseArguments({L"C:\\", L"--version"}).options.mode, Mode::Version);
    EXPECT_EQ(ParseArguments({L"--quarantine", L"C:\\"}).options.action, FileAction::Quarantine);
    // After "--" a name that looks like a switch is a path.
    EXPECT_EQ(ParseArguments({L"--", L"--memory"}).options.paths, std::vector<std::wstring>{L"--memory"});
    EXPECT_FALSE(ParseArguments({L"--", L"--memory"}).options.memory);
}

TEST(ParseArguments, EveryExtensionOfTheListInAnySpelling) {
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
        const ParsedOptions p = ParseArguments({L"--extension=" + c.value, L"C:\\"});
        EXPECT_EQ(p.error, L"") << Narrow(c.value);
        EXPECT_EQ(p.options.extensionEntry, c.entry) << Narrow(c.value);
    }
}

TEST(ParseArguments, FaultyCommandLinesAreErrors) {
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
    };
    for (const auto& arguments : cases) {
        const ParsedOptions p = ParseArguments(arguments);
        std::string shown;
        for (const std::wstring& a : arguments) shown += Narrow(a) + " ";
        EXPECT_NE(p.error, L"") << shown;
    }
    // A single dash makes no switch: "-memory" is a name like any other.
    EXPECT_EQ(ParseArguments({L"-memory", L"C:\\"}).options.paths.size(), 2u);
    // The message names the offending switch.
    EXPECT_NE(ParseArguments({L"--bogus", L"C:\\"}).error.find(L"--bogus"), std::wstring::npos);
}

TEST(ParseArguments, ATrailingQuoteIsTheBackslashTheCommandLineRulesTookAway) {
    // ovanscan "D:\" arrives as D:" (backslash-quote is a literal quote).
    EXPECT_EQ(ParseArguments({L"D:\""}).options.paths, std::vector<std::wstring>{L"D:\\"});
    EXPECT_EQ(ParseArguments({L"--signature", L"C:\\samples\""}).options.paths,
              std::vector<std::wstring>{L"C:\\samples\\"});
    EXPECT_EQ(ParseArguments({L"C:\\plain"}).options.paths, std::vector<std::wstring>{L"C:\\plain"});
}

TEST(ExitCode, ADetectionOutranksAnErrorAndAStopNeverGivesZero) {
    const struct {
        bool found, error, stopped;
        int code;
    } cases[] = {
        {false, false, false, 0}, {true, false, false, 1}, {false, true, false, 2},
        {true, true, false, 1},   {false, false, true, 2}, {true, false, true, 1},
        {false, true, true, 2},   {true, true, true, 1},
    };
    for (const auto& c : cases) {
        Outcome outcome;
        outcome.found = c.found;
        outcome.error = c.error;
        outcome.stopped = c.stopped;
        EXPECT_EQ(ExitCode(outcome), c.code) << c.found << c.error << c.stopped;
    }
}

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
        const ParsedOptions p = ParseArguments({L"--update=http://127.0.0.1:8000/db/", L"--force", L"--timeout=5"});
        ASSERT_EQ(p.error, L"");
        EXPECT_EQ(p.options.mode, Mode::Update);
        EXPECT_EQ(p.options.updateSource, L"http://127.0.0.1:8000/db/");
        EXPECT_TRUE(p.options.force);
        EXPECT_EQ(p.options.timeoutSeconds, 5u);
    }
    {
        const ParsedOptions p = ParseArguments({L"--update", L"--quiet"});
        ASSERT_EQ(p.error, L"");
        EXPECT_EQ(p.options.mode, Mode::Update);
        EXPECT_EQ(p.options.updateSource, L"");  // the remembered one
        EXPECT_FALSE(p.options.force);
    }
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
    for (const auto& arguments : wrong) EXPECT_NE(ParseArguments(arguments).error, L"") << Narrow(arguments.back());
}
