// The bindings file: its layout, damaged and short files, round trips, and the safe replacement of
// a file on disk.

#include "StoreTestSupport.h"

#include <BindingTable.h>

#include <gtest/gtest.h>

#include <ChildProcess.h>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace store_test;
using tovaris_test::FolderEntries;
using tovaris_test::ReadFile;
using tovaris_test::TempDir;

namespace {

// A file that counts the reads asked of it.
class CountingFile : public BFile {
public:
	using BFile::BFile;
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override
	{
		reads++;
		return BFile::ReadAt(position, buffer, size);
	}

	int reads = 0;
};

TEST(BindingsFile, OnlyARegularFileWithinTheLimitOpens)
{
	TempDir folder;
	std::string beyond = folder.Write("beyond.zeps", kTwoBindingsFile);
	ASSERT_EQ(truncate(beyond.c_str(), kMaxBindingsFileSize + 1), 0);
	std::string edge = folder.Write("edge.zeps", kTwoBindingsFile);
	ASSERT_EQ(truncate(edge.c_str(), kMaxBindingsFileSize), 0);
	std::string zero = folder.File("zero.zeps");
	ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
	std::string fifo = folder.File("fifo.zeps");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	struct Case {
		const char* name;
		std::string path;
		status_t status;
	} cases[] = {
		{"sparse, one byte beyond 64 MiB", beyond, status_from_errno(EFBIG)},
		{"a link to /dev/zero", zero, B_BAD_TYPE},
		{"a FIFO", fifo, B_BAD_TYPE},
		{"a folder", folder.Path(), B_IS_A_DIRECTORY},
		{"missing", folder.File("missing.zeps"), B_ENTRY_NOT_FOUND},
		{"sparse, 64 MiB", edge, B_OK},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		BFile file;
		EXPECT_EQ(OpenBindingsFile(c.path.c_str(), &file), c.status);
		EXPECT_EQ(file.InitCheck() == B_OK, c.status == B_OK);
	}
	BFile file;
	ASSERT_EQ(OpenBindingsFile(edge.c_str(), &file), B_OK);
	KvList<ConnectionNode> table;
	EXPECT_TRUE(LoadBindingTable(&file, &table));
	EXPECT_EQ(table.HowMany(), 2);
}

TEST(BindingTable, MoreThanTheLimitIsRefused_UnreadWhenItsSizeIsKnown)
{
	TempDir folder;
	std::string beyond = folder.Write("beyond.zeps", kTwoBindingsFile);
	ASSERT_EQ(truncate(beyond.c_str(), kMaxBindingsFileSize + 1), 0);
	CountingFile sparse(beyond.c_str(), B_READ_ONLY);
	KvList<ConnectionNode> table;
	EXPECT_FALSE(LoadBindingTable(&sparse, &table));
	EXPECT_EQ(sparse.reads, 0);
	EXPECT_EQ(table.HowMany(), 0);

	// A device tells no size: it is read up to the limit and no further.
	CountingFile zero("/dev/zero", B_READ_ONLY);
	ASSERT_EQ(zero.InitCheck(), B_OK);
	EXPECT_FALSE(LoadBindingTable(&zero, &table));
	EXPECT_LE(zero.reads, (int)(kMaxBindingsFileSize / 65536) + 2);
	EXPECT_EQ(table.HowMany(), 0);
}

std::string SavedTable(const TempDir& folder, const KvList<ConnectionNode>& table)
{
	bool saved;
	std::string bytes = Written(
		folder, [&](BFile* file) { return SaveBindingTable(file, table); }, &saved);
	EXPECT_TRUE(saved);
	return bytes;
}

TEST(BindingTable, EmptyTableIsFourteenBytes)
{
	TempDir folder;
	KvList<ConnectionNode> table;
	EXPECT_EQ(ToHex(SavedTable(folder, table)), ToHex(kEmptySettingsFile));
}

TEST(BindingTable, TwoBindingsFollowTheHeader)
{
	TempDir folder;
	KvList<ConnectionNode> table;
	AddTwoBindings(&table);
	std::string bytes = SavedTable(folder, table);
	EXPECT_EQ(ToHex(bytes.substr(0, 14)), "03 0c 5a 45 50 73 30 30 32 00 02 00 00 00");
	EXPECT_EQ(ToHex(bytes), ToHex(kTwoBindingsFile));
}

TEST(BindingTable, LoadReadsBothBindingsInOrder)
{
	TempDir folder;
	auto file = Reading(folder, kTwoBindingsFile);
	KvList<ConnectionNode> table;
	ASSERT_TRUE(LoadBindingTable(file.get(), &table));
	ASSERT_EQ(table.HowMany(), 2);
	const ConnectionNode* first = table.First();
	EXPECT_EQ(memcmp(first->fingerPrint, "\x01\x02\x03\x04\x05\x06", 6), 0);
	EXPECT_EQ(first->autoLaunch, 1);
	EXPECT_STREQ(first->function->title, "Play");
	const ConnectionNode* second = first->Next();
	EXPECT_EQ(memcmp(second->fingerPrint, "\xa0\xa1\xa2\xa3\xa4\xa5", 6), 0);
	EXPECT_EQ(second->function->title, nullptr);
	EXPECT_EQ(file->Position(), (off_t)kTwoBindingsFile.size());

	uint8 minimized = 7;
	EXPECT_FALSE(LoadMinimizedByte(file.get(), &minimized));
	EXPECT_EQ(minimized, 7);
}

TEST(BindingTable, LoadAppendsToTheTable)
{
	TempDir folder;
	KvList<ConnectionNode> table;
	table.AddTail(NewBinding("\x09\x09\x09\x09\x09\x09", 0, new FunctionNode));
	auto file = Reading(folder, kTwoBindingsFile);
	ASSERT_TRUE(LoadBindingTable(file.get(), &table));
	EXPECT_EQ(table.HowMany(), 3);
	EXPECT_EQ(table.First()->fingerPrint[0], 9);
}

TEST(BindingTable, StartupByteFollowsTheTable)
{
	for (uint8 stored : {0, 1, 0xff}) {
		SCOPED_TRACE(stored);
		TempDir folder;
		auto file = Reading(folder, kTwoBindingsFile + std::string(1, (char)stored) + "more");
		KvList<ConnectionNode> table;
		ASSERT_TRUE(LoadBindingTable(file.get(), &table));
		uint8 minimized = 7;
		ASSERT_TRUE(LoadMinimizedByte(file.get(), &minimized));
		EXPECT_EQ(minimized, stored);
	}
}

TEST(BindingTable, EveryByteOfTheMagicCounts)
{
	for (int i = 0; i < kBindingsMagicSize; i++) {
		SCOPED_TRACE(i);
		std::string bytes = kTwoBindingsFile;
		bytes[i] = (char)(bytes[i] ^ 0x20);
		TempDir folder;
		auto file = Reading(folder, bytes);
		KvList<ConnectionNode> table;
		EXPECT_FALSE(LoadBindingTable(file.get(), &table));
		EXPECT_EQ(table.HowMany(), 0);
		// The count is still read, so a startup byte would be taken from behind it.
		EXPECT_EQ(file->Position(), 14);
	}
}

// A count below zero is an empty table, read whole: what follows it is not a binding.
TEST(BindingTable, NegativeCountReadsAnEmptyTable_AndSucceeds)
{
	for (const char* count : {"ff ff ff ff", "00 00 00 80"}) {
		SCOPED_TRACE(count);
		TempDir folder;
		auto file = Reading(folder, kEmptySettingsFile.substr(0, 10) + Hex(count) + kEmptyBinding);
		KvList<ConnectionNode> table;
		EXPECT_TRUE(LoadBindingTable(file.get(), &table));
		EXPECT_EQ(table.HowMany(), 0);
		EXPECT_EQ(file->Position(), 14);
	}
}

// A count far larger than the file: one binding is stored, the next one finds the end.
TEST(BindingTable, CountLargerThanTheFileStopsAtItsEnd)
{
	TempDir folder;
	auto file = Reading(folder,
		kEmptySettingsFile.substr(0, 10) + Hex("ff ff ff 7f") + kEmptyBinding);
	KvList<ConnectionNode> table;
	EXPECT_FALSE(LoadBindingTable(file.get(), &table));
	ASSERT_EQ(table.HowMany(), 2);
	const ConnectionNode* partial = table.First()->Next();
	ASSERT_NE(partial->function, nullptr);
	EXPECT_EQ(partial->fingerPrint[0], 0);
}

// Every cut of a two-binding file fails, and leaves the bindings begun before the cut.
TEST(BindingTable, TruncationAtEveryOffset)
{
	const size_t firstEnd = 14 + 7 + kPlayFunction.size();
	for (size_t length = 0; length < kTwoBindingsFile.size(); length++) {
		SCOPED_TRACE(length);
		TempDir folder;
		auto file = Reading(folder, kTwoBindingsFile.substr(0, length));
		KvList<ConnectionNode> table;
		EXPECT_FALSE(LoadBindingTable(file.get(), &table));
		int32 expected = length < 14 ? 0 : length < firstEnd ? 1 : 2;
		ASSERT_EQ(table.HowMany(), expected);
		for (const ConnectionNode* binding = table.First(); binding != nullptr;
			 binding = binding->Next()) {
			ASSERT_NE(binding->function, nullptr);
		}
		if (length >= firstEnd) {
			EXPECT_STREQ(table.First()->function->title, "Play");
			EXPECT_EQ(table.First()->function->specifiers.HowMany(), 2);
		}
		// What was read is a valid table of its own.
		std::string again = Written(folder,
			[&](BFile* out) { return SaveBindingTable(out, table); });
		auto reread = Reading(folder, again);
		KvList<ConnectionNode> copy;
		EXPECT_TRUE(LoadBindingTable(reread.get(), &copy));
		EXPECT_EQ(copy.HowMany(), expected);
	}
}

TEST(BindingTable, RoundTripKeepsEveryByte)
{
	TempDir folder;
	KvList<ConnectionNode> table;
	AddTwoBindings(&table);
	FunctionNode* odd = new FunctionNode;
	odd->SetTitle("");
	odd->command = new char[4]{'a', '\xff', 'b', '\0'};
	odd->what = 0xffffffff;
	odd->kind = -7;
	odd->repeat = 1;
	AddNode* field = new AddNode;
	field->type = AddNode::kInt8;
	field->value = INT32_MIN;
	odd->dataFields.AddTail(field);
	table.AddTail(NewBinding("\x00\xff\x00\xff\x00\xff", 1, odd));

	std::string first = SavedTable(folder, table);
	auto file = Reading(folder, first);
	KvList<ConnectionNode> loaded;
	ASSERT_TRUE(LoadBindingTable(file.get(), &loaded));
	ASSERT_EQ(loaded.HowMany(), 3);
	const FunctionNode* back = loaded.First()->Next()->Next()->function;
	EXPECT_STREQ(back->title, "");
	EXPECT_STREQ(back->command,
		"a\xff"
		"b");
	EXPECT_EQ(back->what, 0xffffffffu);
	EXPECT_EQ(back->kind, -7);
	EXPECT_EQ(back->dataFields.First()->value, INT32_MIN);
	EXPECT_EQ(ToHex(SavedTable(folder, loaded)), ToHex(first));
}

TEST(BindingsFile, SettingsAndStartupFilesHaveTheirLayouts)
{
	TempDir folder;
	KvList<ConnectionNode> table;
	std::string settings = folder.File("Evening.zeps");
	ASSERT_EQ(WriteSettingsFile(settings.c_str(), table), B_OK);
	EXPECT_EQ(ToHex(ReadFile(settings)), ToHex(kEmptySettingsFile));

	std::string startup = folder.File("ZEP_Startup.settings");
	ASSERT_EQ(WriteStartupFile(startup.c_str(), table, true), B_OK);
	EXPECT_EQ(ToHex(ReadFile(startup)), ToHex(kEmptyStartupFile));
	ASSERT_EQ(WriteStartupFile(startup.c_str(), table, false), B_OK);
	EXPECT_EQ(ToHex(ReadFile(startup)), ToHex(kEmptySettingsFile + Hex("00")));

	AddTwoBindings(&table);
	ASSERT_EQ(WriteSettingsFile(settings.c_str(), table), B_OK);
	EXPECT_EQ(ToHex(ReadFile(settings)), ToHex(kTwoBindingsFile));
	EXPECT_EQ(FolderEntries(folder.Path()),
		(std::set<std::string>{"Evening.zeps", "ZEP_Startup.settings"}));
}

TEST(BindingsFile, ReplacedFileKeepsItsPermissions)
{
	TempDir folder;
	std::string path = folder.Write("private.zeps", "old");
	ASSERT_EQ(chmod(path.c_str(), 0600), 0);
	KvList<ConnectionNode> table;
	ASSERT_EQ(WriteSettingsFile(path.c_str(), table), B_OK);
	struct stat info;
	ASSERT_EQ(stat(path.c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 07777, 0600u);
	EXPECT_EQ(ReadFile(path), kEmptySettingsFile);
}

TEST(BindingsFile, LinkKeepsPointingAtTheReplacedFile)
{
	TempDir folder;
	std::string real = folder.Write("real.zeps", "old");
	std::string link = folder.File("link.zeps");
	ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
	KvList<ConnectionNode> table;
	ASSERT_EQ(WriteSettingsFile(link.c_str(), table), B_OK);
	struct stat info;
	ASSERT_EQ(lstat(link.c_str(), &info), 0);
	EXPECT_TRUE(S_ISLNK(info.st_mode));
	EXPECT_EQ(ReadFile(real), kEmptySettingsFile);
}

TEST(BindingsFile, LongestNameCanBeReplaced)
{
	TempDir folder;
	std::string path = folder.Write(std::string(250, 'n') + ".zeps", "old");
	KvList<ConnectionNode> table;
	ASSERT_EQ(WriteSettingsFile(path.c_str(), table), B_OK);
	EXPECT_EQ(ReadFile(path), kEmptySettingsFile);
	EXPECT_EQ(FolderEntries(folder.Path()).size(), 1u);
}

TEST(BindingsFile, RefusesWhatIsNotAFile)
{
	TempDir folder;
	KvList<ConnectionNode> table;
	std::string subfolder = folder.File("folder.zeps");
	ASSERT_EQ(mkdir(subfolder.c_str(), 0755), 0);
	EXPECT_EQ(WriteSettingsFile(subfolder.c_str(), table), B_IS_A_DIRECTORY);

	std::string pipe = folder.File("pipe.zeps");
	ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
	EXPECT_EQ(WriteSettingsFile(pipe.c_str(), table), B_NOT_ALLOWED);

	EXPECT_NE(WriteSettingsFile(folder.File("missing/x.zeps").c_str(), table), B_OK);
	EXPECT_EQ(WriteSettingsFile("", table), B_BAD_VALUE);
	EXPECT_EQ(WriteSettingsFile(nullptr, table), B_BAD_VALUE);
	EXPECT_EQ(FolderEntries(folder.Path()), (std::set<std::string>{"folder.zeps", "pipe.zeps"}));
}

// A write that fails part-way (here: the file size limit of the process) leaves the old file as
// it was and no new file behind.
TEST(BindingsFile, FailedWriteLeavesThePreviousFile)
{
	TempDir folder;
	std::string old = kTwoBindingsFile + Hex("01");
	std::string path = folder.Write("ZEP_Startup.settings", old);

	tovaris_test::ChildProcess child(
		[&] {
			KvList<ConnectionNode> table;
			AddTwoBindings(&table);
			status_t status = WriteStartupFile(path.c_str(), table, false);
			return status == B_OK ? 0 : status == B_POSIX_ERROR_BASE + EFBIG ? 3 : 4;
		},
		{.fileSizeLimit = 100});
	EXPECT_EQ(child.WaitForExit(), 3);
	EXPECT_EQ(ToHex(ReadFile(path)), ToHex(old));
	EXPECT_EQ(FolderEntries(folder.Path()), (std::set<std::string>{"ZEP_Startup.settings"}));
}

// A link whose target does not exist yet: the save creates the target, as opening the link for
// writing would, whether the link names it from its own folder or by a full path.
TEST(BindingsFile, DanglingLinkGetsItsTargetCreated)
{
	TempDir folder;
	ASSERT_EQ(mkdir(folder.File("sub").c_str(), 0755), 0);
	struct Case {
		const char* link;
		std::string target;
		std::string created;
	};
	const Case cases[] = {
		{"relative.zeps", "sub/new.zeps", folder.File("sub/new.zeps")},
		{"absolute.zeps", folder.File("full.zeps"), folder.File("full.zeps")},
	};
	KvList<ConnectionNode> table;
	AddTwoBindings(&table);
	for (const Case& item : cases) {
		SCOPED_TRACE(item.link);
		std::string link = folder.File(item.link);
		ASSERT_EQ(symlink(item.target.c_str(), link.c_str()), 0);
		ASSERT_EQ(WriteSettingsFile(link.c_str(), table), B_OK);
		struct stat info;
		ASSERT_EQ(lstat(link.c_str(), &info), 0);
		EXPECT_TRUE(S_ISLNK(info.st_mode));
		EXPECT_EQ(ToHex(ReadFile(item.created)), ToHex(kTwoBindingsFile));
	}
}

// The usual save replaces the node, so that a reader never sees a half-written file.
TEST(BindingsFile, OrdinaryFileIsReplacedByANewNode)
{
	TempDir folder;
	std::string path = folder.Write("plain.zeps", "old");
	struct stat before;
	ASSERT_EQ(stat(path.c_str(), &before), 0);
	KvList<ConnectionNode> table;
	ASSERT_EQ(WriteSettingsFile(path.c_str(), table), B_OK);
	struct stat after;
	ASSERT_EQ(stat(path.c_str(), &after), 0);
	EXPECT_NE(after.st_ino, before.st_ino);
	EXPECT_EQ(ReadFile(path), kEmptySettingsFile);
}

// A file with other hard links, or of another owner, is written in place: the same node, so the
// other names see the new bindings and the owner stays.
TEST(BindingsFile, FileANewNodeCouldNotBeIsWrittenInPlace)
{
	TempDir folder;
	KvList<ConnectionNode> table;
	AddTwoBindings(&table);

	std::string linked = folder.Write("linked.zeps", std::string(5000, 'x'));
	std::string other = folder.File("other-name.zeps");
	ASSERT_EQ(link(linked.c_str(), other.c_str()), 0);
	ASSERT_EQ(WriteSettingsFile(linked.c_str(), table), B_OK);
	// Truncated to the new bytes, not the old file's length with new bytes in front.
	EXPECT_EQ(ToHex(ReadFile(other)), ToHex(kTwoBindingsFile));

	if (geteuid() != 0)
		GTEST_SKIP() << "giving a file to another owner needs root";
	std::string foreign = folder.Write("foreign.zeps", "old");
	ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
	struct stat before;
	ASSERT_EQ(stat(foreign.c_str(), &before), 0);
	ASSERT_EQ(WriteSettingsFile(foreign.c_str(), table), B_OK);
	struct stat after;
	ASSERT_EQ(stat(foreign.c_str(), &after), 0);
	EXPECT_EQ(after.st_uid, 65534u);
	EXPECT_EQ(after.st_ino, before.st_ino);
	EXPECT_EQ(ToHex(ReadFile(foreign)), ToHex(kTwoBindingsFile));
	EXPECT_EQ(FolderEntries(folder.Path()),
		(std::set<std::string>{"foreign.zeps", "linked.zeps", "other-name.zeps"}));
}

// The bindings of `pairs` times two, many more bytes than kTwoBindingsFile.
KvList<ConnectionNode>* ManyBindings(KvList<ConnectionNode>* table, int pairs)
{
	for (int i = 0; i < pairs; i++)
		AddTwoBindings(table);
	return table;
}

// An in-place save that finds no room for its bytes (here a file size limit, which stops writes
// as a full disk does) fails and leaves the file byte for byte as it was, under both names.
TEST(BindingsFile, InPlaceSaveWithoutRoom_LeavesTheOldFileWhole)
{
	struct Case {
		const char* name;
		bool startup;
		bool foreign;
	} cases[] = {
		{"settings file with another hard link", false, false},
		{"startup file with another hard link", true, false},
		{"settings file of another owner", false, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		if (c.foreign && geteuid() != 0)
			continue;
		TempDir folder;
		std::string old = kTwoBindingsFile + (c.startup ? std::string(1, '\1') : "");
		std::string path = folder.Write("in-place.zeps", old);
		std::string other = folder.File("other-name.zeps");
		if (c.foreign)
			ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
		else
			ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
		tovaris_test::ChildProcess child(
			[&] {
				KvList<ConnectionNode> table;
				ManyBindings(&table, 20);
				status_t status = c.startup ? WriteStartupFile(path.c_str(), table, false)
											: WriteSettingsFile(path.c_str(), table);
				return status == B_OK ? 3 : 0;
			},
			{.fileSizeLimit = 512});
		EXPECT_EQ(child.WaitForExit(), 0);
		EXPECT_EQ(ToHex(ReadFile(path)), ToHex(old));
		std::set<std::string> names = {"in-place.zeps"};
		if (!c.foreign) {
			EXPECT_EQ(ToHex(ReadFile(other)), ToHex(old));
			names.insert("other-name.zeps");
		}
		EXPECT_EQ(FolderEntries(folder.Path()), names);
	}
}

// The same on a file system that is really full: a small tmpfs of its own, mounted in a private
// mount namespace of a child, so nothing outside sees it. Needs root (or the right to unshare).
TEST(BindingsFile, InPlaceSaveOnAFullDisk_LeavesTheOldFileWhole)
{
	enum { kKept = 0, kCannotMount = 77 };
	TempDir folder;
	std::string mountPoint = folder.File("disk");
	ASSERT_EQ(mkdir(mountPoint.c_str(), 0700), 0);
	tovaris_test::ChildProcess child(
		[&] {
			if (unshare(CLONE_NEWNS) != 0
				|| mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
				|| mount("tovaris-full", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
				return (int)kCannotMount;
			std::string path = mountPoint + "/in-place.zeps";
			std::string other = mountPoint + "/other-name.zeps";
			FILE* file = fopen(path.c_str(), "we");
			if (file == nullptr
				|| fwrite(kTwoBindingsFile.data(), 1, kTwoBindingsFile.size(), file)
					!= kTwoBindingsFile.size()
				|| fclose(file) != 0 || link(path.c_str(), other.c_str()) != 0)
				return 10;
			// Every block taken.
			int filler = open((mountPoint + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC,
				0600);
			char block[4096] = {};
			while (write(filler, block, sizeof(block)) > 0) {
			}
			if (errno != ENOSPC)
				return 11;
			close(filler);
			KvList<ConnectionNode> table;
			// Several blocks of bindings, more than the old file's one.
			if (WriteSettingsFile(path.c_str(), *ManyBindings(&table, 200)) == B_OK)
				return 12;
			if (ReadFile(path) != kTwoBindingsFile || ReadFile(other) != kTwoBindingsFile)
				return 13;
			return (int)kKept;
		},
		{.error = tovaris_test::ChildStream::Inherit});
	int status = child.WaitForExit();
	if (status == kCannotMount)
		GTEST_SKIP() << "no private mount namespace for a small tmpfs here";
	EXPECT_EQ(status, kKept);
}

// A folder that takes no new file, holding a file its user may write: the save writes the file
// where a rename could not. Root may write any folder, so as root the save runs in a child under
// an ordinary account, in a folder under /tmp that the account can enter but not write.
TEST(BindingsFile, WritableFileInAFolderThatTakesNoNewFile)
{
	char pattern[] = "/tmp/tovaris-store-XXXXXX";
	ASSERT_NE(mkdtemp(pattern), nullptr);
	std::string folder = pattern;
	struct Cleanup {
		std::string path;
		~Cleanup()
		{
			std::error_code ignored;
			chmod(path.c_str(), 0700);
			std::filesystem::remove_all(path, ignored);
		}
	} cleanup{folder};
	std::string path = folder + "/locked.zeps";
	FILE* old = fopen(path.c_str(), "w");
	ASSERT_NE(old, nullptr);
	fputs("old", old);
	fclose(old);

	bool asRoot = geteuid() == 0;
	if (asRoot) {
		ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
		ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
	} else {
		ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
	}

	tovaris_test::ChildProcess child(
		[&] {
			KvList<ConnectionNode> table;
			AddTwoBindings(&table);
			return WriteSettingsFile(path.c_str(), table) == B_OK ? 0 : 3;
		},
		{.userId = asRoot ? 65534 : -1});
	EXPECT_EQ(child.WaitForExit(), 0);
	EXPECT_EQ(ToHex(ReadFile(path)), ToHex(kTwoBindingsFile));
	EXPECT_EQ(FolderEntries(folder), (std::set<std::string>{"locked.zeps"}));
}

// Hidden temporary files of killed saves of the same file go with the next save; names that only
// look alike, those of other files, and one that a running save still holds stay.
TEST(BindingsFile, LeftoversOfKilledSavesAreRemoved)
{
	TempDir folder;
	std::string path = folder.Write("x.zeps", "old");
	const char* leftovers[] = {".x.zeps.0123abcd.part", ".x.zeps.ffffffff.part"};
	const char* kept[] = {".x.zeps.0123ABCD.part", ".x.zeps.0123abc.part", ".x.zeps.0123abcde.part",
		".y.zeps.0123abcd.part", "x.zeps.0123abcd.part", ".x.zeps.0123abcd.tmp",
		".x.zeps.0123abcd.part.zeps"};
	for (const char* name : leftovers)
		folder.Write(name, "half");
	std::set<std::string> expected = {"x.zeps", ".x.zeps.99999999.part"};
	for (const char* name : kept) {
		folder.Write(name, "other");
		expected.insert(name);
	}
	BFile busy(folder.Write(".x.zeps.99999999.part", "running").c_str(), B_READ_ONLY);
	ASSERT_EQ(busy.Lock(), B_OK);

	KvList<ConnectionNode> table;
	ASSERT_EQ(WriteSettingsFile(path.c_str(), table), B_OK);
	EXPECT_EQ(FolderEntries(folder.Path()), expected);
	EXPECT_EQ(ReadFile(path), kEmptySettingsFile);
}

} // namespace
