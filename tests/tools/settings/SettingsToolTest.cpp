// tovaris-settings as a user runs it: exit statuses, output, golden files, and OUT left alone
// when the document is refused or the write fails.

#include "StoreTestSupport.h"

#include <BindingTable.h>
#include <ChildProcess.h>
#include <gtest/gtest.h>

#include <set>
#include <unistd.h>
#include <vector>

using namespace store_test;
using tovaris_test::FolderEntries;
using tovaris_test::ReadFile;
using tovaris_test::RunToEnd;
using tovaris_test::TempDir;

namespace {

using ToolRun = tovaris_test::ChildRun;

// Runs the tool in `folder` with `arguments`, `input` on its standard input, and, when
// `fileSizeLimit` is not 0, a limit on the size of the files it writes.
ToolRun RunTool(const TempDir& folder, const std::vector<std::string>& arguments,
	const std::string& input = "", rlim_t fileSizeLimit = 0)
{
	// The program's path comes first, as argv[0], and the caller's arguments follow in their
	// order, so an empty list runs the tool with no arguments.
	std::vector<std::string> argv = {tovaris_test::BinaryPath("tovaris-settings")};
	argv.insert(argv.end(), arguments.begin(), arguments.end());
	return RunToEnd(argv,
		{.workingFolder = folder.Path(), .input = input, .fileSizeLimit = fileSizeLimit});
}

// Spelled just as dump prints it, key order and missing spaces included, because the tests compare
// dump's output as text.
const char* kEmptyFunctionJson =
	R"({"title":null,"kind":0,"what":0,"repeat":false,)"
	R"("signature":null,"command":null,"dataFields":[],"specifiers":[]})";

// Serves both as input for build and as part of dump's expected output. The twelve hexadecimal
// digits are the six fingerprint bytes, 01 02 03 04 05 06 in the file, and autoLaunch is the one
// byte after them.
std::string EmptyBindingJson()
{
	return std::string(R"({"fingerPrint":"010203040506","autoLaunch":true,"function":)")
		+ kEmptyFunctionJson + "}";
}

// One document in both its forms. `json` goes into build and is also the exact text dump must
// print, so it has to keep dump's own key order and spacing; `options` are put after OUT on
// build's command line.
struct GoldenFile {
	const char* name;
	std::string json;
	std::vector<std::string> options;
	std::string bytes;
};

// Only the name: the default printer would dump the object's bytes, pointers included, into
// every test's listed name.
void PrintTo(const GoldenFile& golden, std::ostream* out)
{
	*out << golden.name;
}

class SettingsToolGolden : public ::testing::TestWithParam<GoldenFile> {};

// build writes the golden bytes; dump reads them back as the same document.
TEST_P(SettingsToolGolden, BuildWritesTheBytesAndDumpReadsThemBack)
{
	const GoldenFile& golden = GetParam();
	TempDir folder;
	std::string json = folder.Write("in.json", golden.json);
	std::string out = folder.File("out");
	// The options come last, behind both paths, so the cases also cover `--startup` given after
	// the positional arguments.
	std::vector<std::string> arguments = {"build", json, out};
	arguments.insert(arguments.end(), golden.options.begin(), golden.options.end());
	ToolRun build = RunTool(folder, arguments);
	EXPECT_EQ(build.status, 0) << build.err;
	EXPECT_EQ(build.err, "");
	// Compared as hexadecimal text, so that a mismatch in binary data can be read in the failure
	// message.
	EXPECT_EQ(ToHex(ReadFile(out)), ToHex(golden.bytes));

	ToolRun dump = RunTool(folder, {"dump", out});
	EXPECT_EQ(dump.status, 0) << dump.err;
	// dump ends its document with one newline, which the golden text does not carry.
	EXPECT_EQ(dump.out, golden.json + "\n");
}

// Without `--startup` the file ends after the bindings and dump shows `minimized` as null; with it
// one byte more is written, 00 for false. Both spellings, `--startup 1` and `--startup=0`, are
// covered. The first 10 bytes of an empty file come before the count of bindings, so `substr(0,
// 10)` followed by 01 00 00 00 makes a table of one, the count stored lowest byte first.
INSTANTIATE_TEST_SUITE_P(Files, SettingsToolGolden,
	::testing::Values(GoldenFile{"EmptySettings",
						  R"({"bindings":[],"complete":true,"minimized":null})", {},
						  kEmptySettingsFile},
		GoldenFile{"EmptyStartupMinimized", R"({"bindings":[],"complete":true,"minimized":true})",
			{"--startup", "1"}, kEmptyStartupFile},
		GoldenFile{"EmptyStartup", R"({"bindings":[],"complete":true,"minimized":false})",
			{"--startup=0"}, kEmptySettingsFile + Hex("00")},
		GoldenFile{"OneEmptyBinding",
			"{\"bindings\":[" + EmptyBindingJson() + "],\"complete\":true,\"minimized\":null}", {},
			kEmptySettingsFile.substr(0, 10) + Hex("01 00 00 00") + kEmptyBinding},
		GoldenFile{"TwoBindings",
			R"({"bindings":[{"fingerPrint":"010203040506","autoLaunch":true,"function":)"
			R"({"title":"Play","kind":1,"what":1347174745,"repeat":true,)"
			R"("signature":"application/x-vnd.Tst","command":null,"dataFields":[)"
			R"({"type":1,"title":"on","value":1,"string":null},)"
			R"({"type":2,"title":"name","value":0,"string":"abc"},)"
			R"({"type":5,"title":"n","value":-2,"string":null}],"specifiers":[)"
			R"({"title":"Track","string":null,"index":3,"hasIndex":true},)"
			R"({"title":"Window","string":"Main","index":-1,"hasIndex":false}]}},)"
			R"({"fingerPrint":"a0a1a2a3a4a5","autoLaunch":false,"function":)"
				+ std::string(kEmptyFunctionJson) + "}],\"complete\":true,\"minimized\":null}",
			{}, kTwoBindingsFile}),
	[](const ::testing::TestParamInfo<GoldenFile>& info) { return info.param.name; });

TEST(SettingsTool, BuildReadsTheStandardInput)
{
	TempDir folder;
	std::string out = folder.File("out.zeps");
	// `-` in place of JSON stands for the standard input. The document leaves out `complete` and
	// `minimized`, which build accepts, and the result is the same as for the golden document that
	// spells them out.
	ToolRun build = RunTool(folder, {"build", "-", out}, R"({"bindings": []})");
	EXPECT_EQ(build.status, 0) << build.err;
	EXPECT_EQ(ReadFile(out), kEmptySettingsFile);
}

// What a damaged file still holds is printed, and the exit status tells it was not whole.
TEST(SettingsTool, DumpOfADamagedFilePrintsWhatWasRead)
{
	TempDir folder;
	// Keeps 50 bytes: 14 up to the end of the count, 7 for the first binding's fingerprint and
	// autoLaunch, then 20 and 9 of its function. That is enough for the title and the numbers but
	// stops short of the signature.
	std::string cut = folder.Write("cut.zeps", kTwoBindingsFile.substr(0, 14 + 7 + 20 + 9));
	ToolRun dump = RunTool(folder, {"dump", cut});
	EXPECT_EQ(dump.status, 1);
	// The half-read binding is kept: what came before the cut has its values, and the rest shows
	// as null or empty lists. The second binding, though counted in the file, is missing, and
	// `complete` is false.
	EXPECT_EQ(dump.out,
		R"({"bindings":[{"fingerPrint":"010203040506","autoLaunch":true,"function":)"
		R"({"title":"Play","kind":1,"what":1347174745,"repeat":true,"signature":null,)"
		R"("command":null,"dataFields":[],"specifiers":[]}}],"complete":false,"minimized":null})"
		"\n");

	std::string wrongMagic = kEmptyStartupFile;
	// Index 9 is the last of the 10 bytes before the count. Changing it leaves the length and all
	// that follows as they were, so dump still reads the empty table and the startup byte, and
	// shows `minimized` as true beside `complete` as false.
	wrongMagic[9] = '1';
	ToolRun magic = RunTool(folder, {"dump", folder.Write("magic.zeps", wrongMagic)});
	EXPECT_EQ(magic.status, 1);
	EXPECT_EQ(magic.out, "{\"bindings\":[],\"complete\":false,\"minimized\":true}\n");
}

// Counts below zero read no items: a file written that way is whole, with an empty table or a
// function without data fields.
TEST(SettingsTool, DumpOfNegativeCountsReadsNoItems_AndExitsZero)
{
	TempDir folder;
	// Four ff bytes are -1 as a signed 32-bit count. The file ends right behind it, so a reader
	// that took the count for a large unsigned number would run out of data and report the file as
	// incomplete.
	std::string emptyTable = folder.Write("empty.zeps",
		kEmptySettingsFile.substr(0, 10) + Hex("ff ff ff ff"));
	ToolRun table = RunTool(folder, {"dump", emptyTable});
	EXPECT_EQ(table.status, 0) << table.err;
	EXPECT_EQ(table.out, "{\"bindings\":[],\"complete\":true,\"minimized\":null}\n");

	// One binding whose function stores -1 data fields and 0 specifiers.
	std::string function = std::string(20, '\0') + Hex("00 00 00 00 00 00 00 00 00 00 00 00")
		+ Hex("ff ff ff ff") + Hex("00 00 00 00");
	// Seven bytes of fingerprint and autoLaunch, then the 40 bytes of the function: 20 + 12 zeros
	// and the two counts of 4 bytes.
	std::string oneBinding = folder.Write("one.zeps",
		kEmptySettingsFile.substr(0, 10) + Hex("01 00 00 00") + Hex("01 02 03 04 05 06 01")
			+ function);
	ToolRun binding = RunTool(folder, {"dump", oneBinding});
	EXPECT_EQ(binding.status, 0) << binding.err;
	// The same text as for a binding that stores zero data fields: the negative count leaves no
	// trace in the document.
	EXPECT_EQ(binding.out,
		"{\"bindings\":[" + EmptyBindingJson() + "],\"complete\":true,\"minimized\":null}\n");
}

TEST(SettingsTool, DumpOfAStartupFileShowsItsTrailingByte)
{
	TempDir folder;
	// The golden test dumps a startup file that is simply called `out`, so the extra byte, not
	// this file name, is what makes `minimized` appear.
	std::string path = folder.Write("ZEP_Startup.settings", kTwoBindingsFile + Hex("01"));
	ToolRun dump = RunTool(folder, {"dump", path});
	EXPECT_EQ(dump.status, 0);
	EXPECT_NE(dump.out.find("\"complete\":true,\"minimized\":true}"), std::string::npos)
		<< dump.out;
}

TEST(SettingsTool, DumpOfWhatCannotBeOpenedFails)
{
	TempDir folder;
	ToolRun missing = RunTool(folder, {"dump", folder.File("missing.zeps")});
	EXPECT_EQ(missing.status, 1);
	EXPECT_EQ(missing.out, "");
	EXPECT_NE(missing.err.find("cannot open " + folder.File("missing.zeps")), std::string::npos)
		<< missing.err;

	// A folder can exist and still not be a settings file; the exit status and the empty output
	// are checked here, not the wording of the error.
	ToolRun directory = RunTool(folder, {"dump", folder.Path()});
	EXPECT_EQ(directory.status, 1);
	EXPECT_EQ(directory.out, "");
}

TEST(SettingsTool, DumpOfAnOddOrHugeFileFailsUnread)
{
	TempDir folder;
	std::string zero = folder.File("zero.zeps");
	// Reading /dev/zero has no end, so a tool that read before looking at the kind of file would
	// hang here. The symbolic link also shows that the check applies to the link's target.
	ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
	std::string sparse = folder.Write("sparse.zeps", kTwoBindingsFile);
	// Grows the file with a hole to one byte past the limit, without writing that much data. It
	// still begins with valid bindings, which leaves its size as the reason for the refusal.
	ASSERT_EQ(truncate(sparse.c_str(), kMaxBindingsFileSize + 1), 0);
	struct Case {
		std::string path;
		std::string message;
	} cases[] = {
		{zero, "cannot open " + zero + ": not a regular file"},
		{sparse, "cannot open " + sparse + ": File too large"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path);
		ToolRun dump = RunTool(folder, {"dump", c.path});
		EXPECT_EQ(dump.status, 1);
		EXPECT_EQ(dump.out, "");
		EXPECT_NE(dump.err.find(c.message), std::string::npos) << dump.err;
	}
}

TEST(SettingsTool, WrongUsageExitsWithTwo)
{
	TempDir folder;
	// None of the named files exist in the folder. Status 2 instead of 1 therefore shows that the
	// arguments are judged before a file is opened. The cases are a missing or unknown command,
	// too few or too many paths, `--startup` without a value or with one other than 0 or 1, and an
	// unknown option.
	const std::vector<std::vector<std::string>> usages = {{}, {"frobnicate"}, {"dump"},
		{"dump", "a", "b"}, {"build", "a.json"}, {"build", "a.json", "b", "c"},
		{"build", "a.json", "b", "--startup"}, {"build", "a.json", "b", "--startup", "2"},
		{"build", "a.json", "b", "--startup=yes"}, {"build", "a.json", "b", "--force"}};
	for (const auto& usage : usages) {
		SCOPED_TRACE(usage.empty() ? "(none)" : usage[0] + " ...");
		ToolRun run = RunTool(folder, usage);
		EXPECT_EQ(run.status, 2);
		EXPECT_NE(run.err.find("Usage:"), std::string::npos);
		EXPECT_EQ(run.out, "");
	}
	// Help that was asked for is a success and goes to the standard output, while the usage text
	// after a mistake goes to the standard error.
	ToolRun help = RunTool(folder, {"--help"});
	EXPECT_EQ(help.status, 0);
	EXPECT_NE(help.out.find("tovaris-settings build JSON OUT [--startup 0|1]"), std::string::npos);
}

// A refused document names the place of the fault, and OUT keeps its bytes.
TEST(SettingsTool, RefusedDocumentLeavesOutUntouched)
{
	struct Case {
		std::string json;
		std::string message;
	};
	// Places count bindings from 0, so the second one is `bindings[1]`; its "01" has 2 digits
	// where 12 are needed. The last document is 14 characters long, and the parser reports column
	// 15, just past its end.
	const Case cases[] = {
		{"{\"bindings\": [" + EmptyBindingJson()
				+ ", {\"fingerPrint\": \"01\", \"autoLaunch\": true, "
				+ "\"function\": " + kEmptyFunctionJson + "}]}",
			"bindings[1].fingerPrint: expected a string of 12 hexadecimal digits"},
		{"{\"bindings\": [" + EmptyBindingJson() + "], \"extra\": 1}",
			"the document: unknown key \"extra\""},
		{"{\"bindings\": [", "parse error at line 1, column 15"},
	};
	for (const Case& item : cases) {
		SCOPED_TRACE(item.message);
		// A new folder for each case, so that the listing below holds nothing from the case
		// before.
		TempDir folder;
		std::string json = folder.Write("in.json", item.json);
		std::string out = folder.Write("Evening.zeps", kTwoBindingsFile);
		ToolRun build = RunTool(folder, {"build", json, out, "--startup", "1"});
		EXPECT_EQ(build.status, 1);
		EXPECT_NE(build.err.find("tovaris-settings: " + json + ": " + item.message),
			std::string::npos)
			<< build.err;
		EXPECT_NE(build.err.find(out + " left untouched"), std::string::npos) << build.err;
		EXPECT_EQ(ToHex(ReadFile(out)), ToHex(kTwoBindingsFile));
		// The listing would show a temporary file that a refused build had left beside OUT.
		EXPECT_EQ(FolderEntries(folder.Path()), (std::set<std::string>{"Evening.zeps", "in.json"}));
	}

	TempDir folder;
	// OUT does not exist this time: a build whose input cannot be read must not create it either.
	std::string out = folder.File("never.zeps");
	ToolRun missing = RunTool(folder, {"build", folder.File("missing.json"), out});
	EXPECT_EQ(missing.status, 1);
	EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
	EXPECT_EQ(access(out.c_str(), F_OK), -1);

	// A folder is not read as an empty document.
	ToolRun directory = RunTool(folder, {"build", folder.Path(), out});
	EXPECT_EQ(directory.status, 1);
	EXPECT_NE(directory.err.find("cannot read " + folder.Path() + ": Is a directory"),
		std::string::npos)
		<< directory.err;
	EXPECT_EQ(access(out.c_str(), F_OK), -1);
}

// The write fails half-way (the file size limit stops it): the old file stays whole and no
// partial file is left beside it.
TEST(SettingsTool, FailedWriteLeavesTheOldFile)
{
	TempDir folder;
	std::string bindings;
	// Forty empty bindings make a file of 1895 bytes, far above the 512 the tool is allowed to
	// write below.
	for (int i = 0; i < 40; i++)
		bindings += (i > 0 ? "," : "") + EmptyBindingJson();
	std::string json = folder.Write("in.json", "{\"bindings\": [" + bindings + "]}");
	std::string old = kTwoBindingsFile + Hex("00");
	std::string out = folder.Write("ZEP_Startup.settings", old);

	ToolRun build = RunTool(folder, {"build", json, out, "--startup", "1"}, "", 512);
	EXPECT_EQ(build.status, 1);
	EXPECT_NE(build.err.find("cannot write " + out), std::string::npos) << build.err;
	EXPECT_EQ(ToHex(ReadFile(out)), ToHex(old));
	EXPECT_EQ(FolderEntries(folder.Path()),
		(std::set<std::string>{"ZEP_Startup.settings", "in.json"}));

	// The same command without the limit succeeds, which ties the failure above to the limit and
	// shows that it left nothing behind to block a later build.
	ToolRun again = RunTool(folder, {"build", json, out, "--startup", "1"});
	EXPECT_EQ(again.status, 0) << again.err;
	// 14 bytes up to the end of the count, 40 bindings of 47 bytes (7 and a function of 40), and
	// the startup byte: 1895 in all.
	EXPECT_EQ(ReadFile(out).size(), 14u + 40u * 47u + 1u);
}

// A file written in place (it has another hard link) when the new bytes find no room: the old
// bytes stay, under both names, and the tool says it could not write.
TEST(SettingsTool, FailedInPlaceWriteLeavesTheOldFile)
{
	TempDir folder;
	std::string bindings;
	for (int i = 0; i < 40; i++)
		bindings += (i > 0 ? "," : "") + EmptyBindingJson();
	std::string json = folder.Write("in.json", "{\"bindings\": [" + bindings + "]}");
	std::string old = kTwoBindingsFile + Hex("00");
	std::string out = folder.Write("ZEP_Startup.settings", old);
	std::string other = folder.File("other-name");
	// Renaming a new file over OUT would part the two names and leave the old bytes under
	// `other-name`. To keep them together the tool has to write into the existing file, where a
	// failure could damage the old content.
	ASSERT_EQ(link(out.c_str(), other.c_str()), 0);

	ToolRun build = RunTool(folder, {"build", json, out, "--startup", "1"}, "", 512);
	EXPECT_EQ(build.status, 1);
	EXPECT_NE(build.err.find("cannot write " + out), std::string::npos) << build.err;
	EXPECT_EQ(ToHex(ReadFile(out)), ToHex(old));
	// Both names lead to one file, so bytes overwritten or cut off by the failed attempt would
	// show under either.
	EXPECT_EQ(ToHex(ReadFile(other)), ToHex(old));

	ToolRun again = RunTool(folder, {"build", json, out, "--startup", "1"});
	EXPECT_EQ(again.status, 0) << again.err;
	// Read through the second name on purpose: the new size of 1895 bytes appears here if the link
	// was kept and the file was written in place.
	EXPECT_EQ(ReadFile(other).size(), 14u + 40u * 47u + 1u);
}

} // namespace
