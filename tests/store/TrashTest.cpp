// Deleting a setting into the desktop's trash: where the file and its .trashinfo go, and when no
// trash can take it.
#include <Trash.h>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

using tovaris_test::FolderEntries;
using tovaris_test::ReadFile;
using tovaris_test::ScopedEnv;
using tovaris_test::TempDir;

namespace {

// XDG_DATA_HOME pointed at `value` for the life of a test.
class TrashTest : public testing::Test {
protected:
	void SetUp() override { UseDataHome(fTemp.File("data")); }
	void TearDown() override { fDataHome.reset(); }
	// The one before is put back first, so that the test's end restores what it found.
	void UseDataHome(const std::string& path)
	{
		fDataHome.reset();
		fDataHome = std::make_unique<ScopedEnv>("XDG_DATA_HOME", path.c_str());
	}
	std::string Trash() const { return fTemp.File("data") + "/Trash"; }

	TempDir fTemp;
	std::unique_ptr<ScopedEnv> fDataHome;
};

// The info file as the Trash standard has it, with the date in local time.
void ExpectInfo(const std::string& info, const std::string& path)
{
	std::regex form(
		"\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
	std::smatch match;
	ASSERT_TRUE(std::regex_match(info, match, form)) << info;
	EXPECT_EQ(match[1].str(), path);
}

TEST_F(TrashTest, HomeTrash_TakesTheFileWithItsInfo_AndANameTakenGetsANumber)
{
	std::string settings = fTemp.Path() + "/My settings";
	std::filesystem::create_directory(settings);
	std::string first = settings + "/Evening.zeps";
	std::string trashed;
	for (const char* expected : {"Evening.zeps", "Evening.2.zeps"}) {
		SCOPED_TRACE(expected);
		std::ofstream(first) << expected;
		ASSERT_EQ(MoveToTrash(first.c_str(), &trashed), B_OK);
		EXPECT_FALSE(std::filesystem::exists(first));
		EXPECT_EQ(trashed, Trash() + "/files/" + expected);
		EXPECT_EQ(ReadFile(trashed), expected);
		// The space is written as a URI writes it.
		ExpectInfo(ReadFile(Trash() + "/info/" + expected + ".trashinfo"),
			fTemp.Path() + "/My%20settings/Evening.zeps");
	}
	EXPECT_EQ(FolderEntries(Trash() + "/files"),
		(std::set<std::string>{"Evening.zeps", "Evening.2.zeps"}));
	// Moved back, as a file manager restores it.
	ASSERT_EQ(rename(trashed.c_str(), first.c_str()), 0);
	EXPECT_EQ(ReadFile(first), "Evening.2.zeps");
}

TEST_F(TrashTest, NoFile_OrNoTrash_OrAFolderThatCannotChange_SayWhichAndKeepTheFile)
{
	std::string file = fTemp.Write("Evening.zeps", "kept");
	EXPECT_EQ(MoveToTrash(fTemp.File("Missing.zeps").c_str()), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(MoveToTrash("relative/Evening.zeps"), B_BAD_VALUE);

	// A data folder that is a file: no home trash can be made.
	UseDataHome(fTemp.Write("not-a-folder", ""));
	EXPECT_EQ(MoveToTrash(file.c_str()), B_NOT_ALLOWED);
	EXPECT_EQ(ReadFile(file), "kept");

	if (geteuid() != 0) {
		UseDataHome(fTemp.File("data"));
		std::string locked = fTemp.Path() + "/locked";
		std::filesystem::create_directory(locked);
		std::string inside = locked + "/Evening.zeps";
		std::ofstream(inside) << "kept";
		chmod(locked.c_str(), 0500);
		EXPECT_EQ(MoveToTrash(inside.c_str()), B_PERMISSION_DENIED);
		chmod(locked.c_str(), 0700);
		EXPECT_EQ(ReadFile(inside), "kept");
	}
}

TEST_F(TrashTest, FileOnAnotherFileSystem_GoesToThatFileSystemsOwnTrash)
{
	// /dev/shm is a file system of its own on most machines; the home trash is not on it.
	struct stat shm, home;
	if (stat("/dev/shm", &shm) != 0 || stat(fTemp.Path().c_str(), &home) != 0
		|| shm.st_dev == home.st_dev || access("/dev/shm", W_OK) != 0)
		GTEST_SKIP() << "no writable file system apart from the temporary folder's";
	char folder[] = "/dev/shm/tovaris-trash-XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	std::string file = std::string(folder) + "/Evening.zeps";
	std::ofstream(file) << "away";
	std::string trashed;
	status_t status = MoveToTrash(file.c_str(), &trashed);
	std::string trash = "/dev/shm/.Trash-" + std::to_string(geteuid());
	std::string leaf = trashed.substr(trashed.rfind('/') + 1);
	EXPECT_EQ(status, B_OK);
	EXPECT_EQ(trashed.rfind(trash + "/files/", 0), 0u) << trashed;
	EXPECT_EQ(ReadFile(trashed), "away");
	// Relative to the top of its file system, so it stays right wherever that is mounted.
	ExpectInfo(ReadFile(trash + "/info/" + leaf + ".trashinfo"),
		std::string(folder).substr(strlen("/dev/shm/")) + "/Evening.zeps");
	EXPECT_TRUE(FolderEntries(Trash() + "/files").empty());
	unlink(trashed.c_str());
	unlink((trash + "/info/" + leaf + ".trashinfo").c_str());
	rmdir(folder);
	// The shared trash goes too, unless something else is in it.
	rmdir((trash + "/files").c_str());
	rmdir((trash + "/info").c_str());
	rmdir(trash.c_str());
}

} // namespace
