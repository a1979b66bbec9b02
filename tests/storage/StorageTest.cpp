/*
 * Checks the storage classes and their helper functions against real files, folders, links and
 * FIFOs made in a temporary folder. Most tests set up the disk through TempDir, act through a
 * BFile, BPath, BEntry or BDirectory, then compare the returned status and often what is left on
 * disk. The classes are also used together: a folder hands out entries and refs, and those open
 * files or yield paths. The later tests cover the free functions that create folders, look up user
 * folders from the environment and read a regular file under a size limit; the environment tests
 * override variables only within a scope.
 */
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <FindDirectory.h>
#include <Path.h>
#include <RegularFile.h>
#include <XdgFolders.h>

#include <TestSupport.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using tovaris_test::ReadFile;
using tovaris_test::ScopedEnv;
using tovaris_test::TempDir;

namespace {

TEST(BFile, UnsetFile_ReportsNoInit)
{
	// With nothing opened, the error status is returned in place of the byte count or the
	// position, so a caller must check the result before using it as a number.
	BFile file;
	EXPECT_EQ(file.InitCheck(), B_NO_INIT);
	char byte;
	EXPECT_EQ(file.Read(&byte, 1), B_NO_INIT);
	EXPECT_EQ(file.Position(), B_NO_INIT);
}

TEST(BFile, ReadOnly_ReadsAndCannotWrite)
{
	TempDir dir;
	std::string path = dir.Write("a.txt", "hello world");
	BFile file(path.c_str(), B_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);
	EXPECT_TRUE(file.IsReadable());
	EXPECT_FALSE(file.IsWritable());
	// Six zeroed bytes for a read of five: the last one stays zero and ends the string for the
	// comparison.
	char buffer[6] = {};
	EXPECT_EQ(file.Read(buffer, 5), 5);
	EXPECT_STREQ(buffer, "hello");
	EXPECT_EQ(file.Position(), 5);
	EXPECT_LT(file.Write("x", 1), 0);
	char rest[16] = {};
	// Five of the eleven bytes are read, so six remain; getting exactly six shows that the refused
	// write did not move the position. At the end of the file Read gives 0, not an error.
	EXPECT_EQ(file.Read(rest, sizeof(rest)), 6);
	EXPECT_EQ(file.Read(rest, sizeof(rest)), 0);
}

TEST(BFile, MissingFile_WithoutCreate_IsNotFound)
{
	TempDir dir;
	BFile file(dir.File("none").c_str(), B_READ_ONLY);
	EXPECT_EQ(file.InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST(BFile, Folder_IsRefused)
{
	TempDir dir;
	BFile file(dir.Path().c_str(), B_READ_ONLY);
	EXPECT_EQ(file.InitCheck(), B_IS_A_DIRECTORY);
}

TEST(BFile, Fifo_OpensWithoutWaiting)
{
	TempDir dir;
	std::string path = dir.File("fifo");
	ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
	// With no writer the open would block forever without O_NONBLOCK.
	BFile file(path.c_str(), B_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);
	char byte;
	// Nobody writes to the FIFO, so either end of file or an error is accepted, but not a byte.
	EXPECT_LE(file.Read(&byte, 1), 0);
}

TEST(BFile, OpenModes)
{
	TempDir dir;
	std::string path = dir.File("f");
	{
		// The scope ends this BFile before the path is opened again, so the next mode starts from
		// a fresh open on what this block left behind.
		BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		EXPECT_EQ(file.Write("abcdef", 6), 6);
	}
	EXPECT_EQ(BFile(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS).InitCheck(),
		B_FILE_EXISTS);
	{
		// Writing starts after the six bytes already there. From the start of the file, "gh" would
		// give "ghcdef" instead of "abcdefgh".
		BFile file(path.c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
		ASSERT_EQ(file.InitCheck(), B_OK);
		EXPECT_EQ(file.Write("gh", 2), 2);
	}
	EXPECT_EQ(ReadFile(path), "abcdefgh");
	{
		BFile file(path.c_str(), B_READ_WRITE | B_ERASE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		// Starts at -1 so that a GetSize that reports success without storing a size is noticed.
		// The erase has to show already at the open, before anything is written.
		off_t size = -1;
		EXPECT_EQ(file.GetSize(&size), B_OK);
		EXPECT_EQ(size, 0);
		EXPECT_EQ(file.Write("xyz", 3), 3);
	}
	EXPECT_EQ(ReadFile(path), "xyz");
	// The same read-only open with one extra bit must be refused, not carried out with the bit
	// ignored.
	EXPECT_EQ(BFile(path.c_str(), B_READ_ONLY | 0x40000000).InitCheck(), B_BAD_VALUE);
}

TEST(BFile, SeekPositionAndSizes)
{
	TempDir dir;
	std::string path = dir.File("f");
	BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	EXPECT_EQ(file.Write("0123456789", 10), 10);
	// Seek returns the new position: 2 from the start, 2 + 3 = 5 from there, then 10 - 1 = 9 from
	// the end.
	EXPECT_EQ(file.Seek(2, SEEK_SET), 2);
	EXPECT_EQ(file.Seek(3, SEEK_CUR), 5);
	EXPECT_EQ(file.Seek(-1, SEEK_END), 9);
	EXPECT_EQ(file.Position(), 9);
	EXPECT_EQ(file.Seek(0, 42), B_BAD_VALUE);
	char buffer[4] = {};
	EXPECT_EQ(file.ReadAt(3, buffer, 3), 3);
	EXPECT_STREQ(buffer, "345");
	// Still 9: neither the refused seek nor ReadAt, which brings its own offset, moved the
	// position.
	EXPECT_EQ(file.Position(), 9);
	// The contents become "AB23456789", and the cut to four bytes leaves the "AB23" found at the
	// end.
	EXPECT_EQ(file.WriteAt(0, "AB", 2), 2);
	EXPECT_EQ(file.SetSize(4), B_OK);
	off_t size = 0;
	EXPECT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 4);
	EXPECT_EQ(file.Sync(), B_OK);
	file.Unset();
	EXPECT_EQ(file.InitCheck(), B_NO_INIT);
	EXPECT_EQ(ReadFile(path), "AB23");
}

TEST(BPath, JoinsAndNormalises)
{
	// The doubled slash collapses and "x/.." cancels out, leaving "/usr/lib" plus "y". The test
	// creates no folder x.
	BPath path("/usr//lib/", "x/../y");
	ASSERT_EQ(path.InitCheck(), B_OK);
	EXPECT_STREQ(path.Path(), "/usr/lib/y");
	EXPECT_STREQ(path.Leaf(), "y");

	BPath parent;
	ASSERT_EQ(path.GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), "/usr/lib");
	EXPECT_EQ(parent.Append("a/b"), B_OK);
	EXPECT_STREQ(parent.Path(), "/usr/lib/a/b");
	// An absolute path cannot be appended, and the refusal must leave the earlier path as it was.
	EXPECT_EQ(parent.Append("/abs"), B_BAD_VALUE);
	EXPECT_STREQ(parent.Path(), "/usr/lib/a/b");

	// The root has an empty leaf, not a null one, and no parent. The failed GetParent leaves
	// `none` unset, so its Path() is null.
	BPath root("/");
	EXPECT_STREQ(root.Leaf(), "");
	BPath none;
	EXPECT_EQ(root.GetParent(&none), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(none.Path(), nullptr);
	EXPECT_EQ(BPath("/a", "/b").InitCheck(), B_BAD_VALUE);
}

TEST(BPath, RelativeIsTakenFromWorkingFolder)
{
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	BPath path("some/file");
	EXPECT_EQ(std::string(path.Path()), std::string(cwd) + "/some/file");
}

TEST(BPath, Normalize_ResolvesLinksAndNeedsTheFolder)
{
	TempDir dir;
	ASSERT_EQ(mkdir(dir.File("real").c_str(), 0700), 0);
	ASSERT_EQ(symlink(dir.File("real").c_str(), dir.File("link").c_str()), 0);
	// The temporary folder may itself lie behind a link, so the expected path is resolved too.
	char resolved[4096];
	ASSERT_NE(realpath(dir.File("real").c_str(), resolved), nullptr);
	// With normalizing on, the link in the folder part is resolved. The leaf does not exist and is
	// kept as given; only the folder has to be there.
	BPath path(dir.File("link").c_str(), "leaf", true);
	ASSERT_EQ(path.InitCheck(), B_OK);
	EXPECT_EQ(std::string(path.Path()), std::string(resolved) + "/leaf");
	EXPECT_EQ(BPath(dir.File("missing").c_str(), "leaf", true).InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST(BEntry, ExistsKindsNameAndParent)
{
	TempDir dir;
	std::string file = dir.Write("a.zepc", "x");
	BEntry entry(file.c_str());
	ASSERT_EQ(entry.InitCheck(), B_OK);
	EXPECT_TRUE(entry.Exists());
	EXPECT_TRUE(entry.IsFile());
	EXPECT_FALSE(entry.IsDirectory());
	char name[B_FILE_NAME_LENGTH];
	EXPECT_EQ(entry.GetName(name), B_OK);
	EXPECT_STREQ(name, "a.zepc");

	BEntry parent;
	ASSERT_EQ(entry.GetParent(&parent), B_OK);
	EXPECT_TRUE(parent.IsDirectory());
	BPath parentPath;
	ASSERT_EQ(parent.GetPath(&parentPath), B_OK);
	char resolved[4096];
	ASSERT_NE(realpath(dir.Path().c_str(), resolved), nullptr);
	EXPECT_STREQ(parentPath.Path(), resolved);

	// An entry may name something that does not exist as long as its folder does: InitCheck
	// succeeds and Exists answers false. A missing folder, or a file in a folder's place, makes
	// the entry itself fail.
	BEntry missing(dir.File("none").c_str());
	EXPECT_EQ(missing.InitCheck(), B_OK);
	EXPECT_FALSE(missing.Exists());
	EXPECT_EQ(BEntry(dir.File("none/deeper").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(BEntry(dir.File("a.zepc/deeper").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
}

TEST(BEntry, RefsAreComparableAndRoundTrip)
{
	TempDir dir;
	std::string file = dir.Write("a", "x");
	entry_ref fromPath;
	ASSERT_EQ(get_ref_for_path(file.c_str(), &fromPath), B_OK);
	EXPECT_STREQ(fromPath.name, "a");
	entry_ref viaDots;
	// No "sub" is created, so the kernel could not walk this path as written; the dots have to be
	// taken out first for both refs to come out equal.
	std::string dotted = dir.Path() + "/./sub/../a";
	ASSERT_EQ(get_ref_for_path(dotted.c_str(), &viaDots), B_OK);
	EXPECT_EQ(fromPath, viaDots);

	BEntry entry(&fromPath);
	entry_ref back;
	ASSERT_EQ(entry.GetRef(&back), B_OK);
	EXPECT_EQ(back, fromPath);
	entry_ref other(fromPath.directory, "b");
	EXPECT_NE(other, fromPath);
	entry_ref copy = other;
	EXPECT_EQ(copy, other);
	// This compares pointers: the copy holds its own name string, so neither ref depends on the
	// other's lifetime.
	EXPECT_NE(copy.name, other.name);

	BFile byRef(&fromPath, B_READ_ONLY);
	EXPECT_EQ(byRef.InitCheck(), B_OK);
}

TEST(BEntry, RemoveFileAndEmptyFolder)
{
	TempDir dir;
	std::string file = dir.Write("a", "x");
	BEntry entry(file.c_str());
	EXPECT_EQ(entry.Remove(), B_OK);
	EXPECT_FALSE(entry.Exists());
	EXPECT_NE(entry.Remove(), B_OK);

	ASSERT_EQ(mkdir(dir.File("d").c_str(), 0700), 0);
	dir.Write("d/inside", "x");
	BEntry folder(dir.File("d").c_str());
	// Remove does not empty a folder first; the same entry succeeds once the file inside is gone.
	EXPECT_EQ(folder.Remove(), B_DIRECTORY_NOT_EMPTY);
	ASSERT_EQ(unlink(dir.File("d/inside").c_str()), 0);
	EXPECT_EQ(folder.Remove(), B_OK);
	EXPECT_FALSE(folder.Exists());
}

TEST(BEntry, Rename_RefusesToClobberUnlessAsked)
{
	TempDir dir;
	std::string a = dir.Write("a", "A");
	dir.Write("b", "B");
	BEntry entry(a.c_str());
	// A bare name is taken within the entry's own folder. Since "b" exists, the rename fails and
	// its contents must survive.
	EXPECT_EQ(entry.Rename("b"), B_FILE_EXISTS);
	EXPECT_EQ(ReadFile(dir.File("b")), "B");
	EXPECT_EQ(entry.Rename("c"), B_OK);
	// After a rename the entry object stands for the new name, which is why it can be renamed once
	// more below.
	char name[B_FILE_NAME_LENGTH];
	entry.GetName(name);
	EXPECT_STREQ(name, "c");
	EXPECT_EQ(ReadFile(dir.File("c")), "A");
	// With `true` the existing target is replaced: "b" now holds "A", and "c" is gone because the
	// file was moved, not copied.
	EXPECT_EQ(entry.Rename(dir.File("b").c_str(), true), B_OK);
	EXPECT_EQ(ReadFile(dir.File("b")), "A");
	EXPECT_FALSE(BEntry(dir.File("c").c_str()).Exists());
}

TEST(BEntry, Traverse_FollowsLinks)
{
	TempDir dir;
	dir.Write("target", "x");
	ASSERT_EQ(symlink("target", dir.File("link").c_str()), 0);
	BEntry plain(dir.File("link").c_str());
	EXPECT_TRUE(plain.IsSymLink());
	// Traversing makes the entry stand for the link's target, so even its name is "target" and not
	// "link".
	BEntry followed(dir.File("link").c_str(), true);
	EXPECT_TRUE(followed.IsFile());
	char name[B_FILE_NAME_LENGTH];
	followed.GetName(name);
	EXPECT_STREQ(name, "target");
}

TEST(BDirectory, ListsEntriesWithoutDots)
{
	TempDir dir;
	dir.Write("one.zepc", "1");
	dir.Write("two.zepc", "2");
	ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0700), 0);
	BDirectory folder(dir.Path().c_str());
	ASSERT_EQ(folder.InitCheck(), B_OK);
	EXPECT_EQ(folder.CountEntries(), 3);

	// A set, because a folder's entries come in no fixed order.
	std::set<std::string> names;
	BEntry entry;
	while (folder.GetNextEntry(&entry) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		entry.GetName(name);
		names.insert(name);
	}
	EXPECT_EQ(names, (std::set<std::string>{"one.zepc", "two.zepc", "sub"}));
	// Asking again past the end gives the same answer, and the entry passed in is left unset
	// instead of keeping the last one found.
	EXPECT_EQ(folder.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(entry.InitCheck(), B_NO_INIT);

	// The first loop used up the listing; without the rewind this second pass would count 0, not
	// 3.
	EXPECT_EQ(folder.Rewind(), B_OK);
	entry_ref ref;
	int count = 0;
	while (folder.GetNextRef(&ref) == B_OK)
		count++;
	EXPECT_EQ(count, 3);
}

TEST(BDirectory, FileIsNotAFolder)
{
	TempDir dir;
	std::string file = dir.Write("f", "x");
	EXPECT_EQ(BDirectory(file.c_str()).InitCheck(), B_NOT_A_DIRECTORY);
	EXPECT_EQ(BDirectory(dir.File("none").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST(BDirectory, CreateContainsAndFind)
{
	TempDir dir;
	BDirectory folder(dir.Path().c_str());
	BFile file;
	ASSERT_EQ(folder.CreateFile("new.zeps", &file), B_OK);
	EXPECT_EQ(file.Write("data", 4), 4);
	file.Unset();
	// The third argument makes an existing file an error instead of opening it.
	EXPECT_EQ(folder.CreateFile("new.zeps", &file, true), B_FILE_EXISTS);
	BDirectory sub;
	ASSERT_EQ(folder.CreateDirectory("Settings", &sub), B_OK);
	EXPECT_EQ(sub.InitCheck(), B_OK);
	EXPECT_EQ(folder.CreateDirectory("Settings", nullptr), B_FILE_EXISTS);

	EXPECT_TRUE(folder.Contains("new.zeps"));
	EXPECT_TRUE(folder.Contains("new.zeps", B_FILE_NODE));
	EXPECT_FALSE(folder.Contains("new.zeps", B_DIRECTORY_NODE));
	EXPECT_TRUE(folder.Contains("Settings", B_DIRECTORY_NODE));
	EXPECT_FALSE(folder.Contains("absent"));
	// An absolute path is accepted too, but counts only if it lies in this folder; /etc/passwd is
	// rejected although it exists.
	EXPECT_TRUE(folder.Contains(dir.File("new.zeps").c_str()));
	EXPECT_FALSE(folder.Contains("/etc/passwd"));

	BEntry found;
	EXPECT_EQ(folder.FindEntry("new.zeps", &found), B_OK);
	EXPECT_TRUE(found.IsFile());
	EXPECT_EQ(folder.FindEntry("absent", &found), B_ENTRY_NOT_FOUND);

	BFile relative(&folder, "new.zeps", B_READ_ONLY);
	EXPECT_EQ(relative.InitCheck(), B_OK);
	BPath path(&folder, "new.zeps");
	EXPECT_STREQ(path.Leaf(), "new.zeps");
}

TEST(CreateDirectory, MakesEveryMissingFolder)
{
	TempDir dir;
	std::string deep = dir.File("a/b/c");
	EXPECT_EQ(create_directory(deep.c_str(), 0755), B_OK);
	EXPECT_TRUE(BEntry(deep.c_str()).IsDirectory());
	// Unlike BDirectory::CreateDirectory, a folder that is already there counts as success.
	EXPECT_EQ(create_directory(deep.c_str(), 0755), B_OK);
	std::string file = dir.Write("plain", "x");
	EXPECT_EQ(create_directory((file + "/under").c_str(), 0755), B_NOT_A_DIRECTORY);
	EXPECT_EQ(create_directory(file.c_str(), 0755), B_NOT_A_DIRECTORY);
}

TEST(FindDirectory, UserSettingsAndData_FollowXdgThenHome)
{
	struct Case {
		directory_which which;
		const char* variable;
		const char* underHome;
	};
	const Case cases[] = {
		{B_USER_SETTINGS_DIRECTORY, "XDG_CONFIG_HOME", "/.config"},
		{B_USER_DATA_DIRECTORY, "XDG_DATA_HOME", "/.local/share"},
		{B_USER_VAR_DIRECTORY, "XDG_STATE_HOME", "/.local/state"},
	};
	for (const Case& each : cases) {
		SCOPED_TRACE(each.variable);
		TempDir dir;
		BPath path;
		{
			std::string folder = dir.File("xdg");
			ScopedEnv xdg(each.variable, folder.c_str());
			EXPECT_EQ(find_directory(each.which, &path), B_OK);
			EXPECT_EQ(std::string(path.Path()), folder);
			// A plain lookup only names the folder; it is created when the third argument is true.
			EXPECT_FALSE(BEntry(folder.c_str()).Exists());
			EXPECT_EQ(find_directory(each.which, &path, true), B_OK);
			EXPECT_TRUE(BEntry(folder.c_str()).IsDirectory());
		}
		// The XDG rules call for absolute paths, so a relative value is treated like an unset
		// variable and the folder under $HOME is used: with HOME=/tmp/h, settings are in
		// /tmp/h/.config.
		for (const char* ignored : {"relative/ignored", (const char*)nullptr}) {
			ScopedEnv xdg(each.variable, ignored);
			ScopedEnv home("HOME", dir.Path().c_str());
			EXPECT_EQ(find_directory(each.which, &path), B_OK);
			EXPECT_EQ(std::string(path.Path()), dir.Path() + each.underHome);
		}
		EXPECT_EQ(find_directory(each.which, nullptr), B_BAD_VALUE);
	}
}

// Without a usable $HOME the account's home folder of the password database stands in, as for
// every user base folder.
TEST(FindDirectory, UserSettings_WithoutHome_IsInTheAccountsHomeFolder)
{
	struct passwd* account = getpwuid(getuid());
	ASSERT_NE(account, nullptr);
	// Copied at once, since getpwuid returns static storage that a later password lookup may
	// overwrite.
	std::string accountHome = account->pw_dir;
	// Both variables are cleared because a usable value would win before $HOME is considered.
	ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
	ScopedEnv data("XDG_DATA_HOME", nullptr);
	for (const char* home : {(const char*)nullptr, "", "relative/home"}) {
		ScopedEnv unusable("HOME", home);
		BPath path;
		EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
		EXPECT_EQ(std::string(path.Path()), accountHome + "/.config")
			<< "HOME=" << (home != nullptr ? home : "(unset)");
		EXPECT_EQ(BPrivate::UserBaseFolder("XDG_DATA_HOME", ".local/share"),
			accountHome + "/.local/share");
	}
}

// Only a regular file within the limit is read; anything else is refused before a byte is read,
// so that a FIFO cannot block and a device cannot fill memory.
TEST(RegularFile, ReadsOnlyARegularFileWithinTheLimit)
{
	TempDir folder;
	std::string fifo = folder.File("fifo");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	std::string zero = folder.File("zero");
	ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
	std::string sparse = folder.Write("sparse", "");
	// One GiB in size with almost no disk space used. The limit of one MiB must reject it by its
	// size.
	ASSERT_EQ(truncate(sparse.c_str(), 1 << 30), 0);
	struct Case {
		const char* name;
		std::string path;
		size_t limit;
		status_t status;
		std::string contents;
	} cases[] = {
		{"at the limit", folder.Write("ten", "0123456789"), 10, B_OK, "0123456789"},
		{"one byte beyond", folder.Write("eleven", "0123456789a"), 10, status_from_errno(EFBIG),
			""},
		{"empty", folder.Write("empty", ""), 10, B_OK, ""},
		{"a sparse GiB", sparse, 1 << 20, status_from_errno(EFBIG), ""},
		{"a FIFO", fifo, 10, B_BAD_TYPE, ""},
		{"a link to /dev/zero", zero, 10, B_BAD_TYPE, ""},
		{"a folder", folder.Path(), 10, B_IS_A_DIRECTORY, ""},
		{"missing", folder.File("missing"), 10, B_ENTRY_NOT_FOUND, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// A failed read must leave this text untouched, while reading an empty file must replace
		// it with nothing.
		std::string contents = "before";
		EXPECT_EQ(read_regular_file(c.path.c_str(), c.limit, &contents), c.status);
		EXPECT_EQ(contents, c.status == B_OK ? c.contents : "before");
	}
	EXPECT_STREQ(strerror_reading(B_BAD_TYPE), "not a regular file");
	EXPECT_STREQ(strerror_reading(status_from_errno(EFBIG)), "File too large");

	BNode node(fifo.c_str());
	EXPECT_EQ(check_regular_file(node), B_BAD_TYPE);
	// "ten" was written while the table of cases above was being built.
	BFile file(folder.File("ten").c_str(), B_READ_ONLY);
	EXPECT_EQ(check_regular_file(file), B_OK);
	EXPECT_EQ(check_regular_file(BFile()), B_NO_INIT);
}

} // namespace
