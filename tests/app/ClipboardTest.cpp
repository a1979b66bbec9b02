// The clipboard without a display: its data kept in the process, shared by every clipboard
// object of one name, changed only by Commit, one thread at a time.
#include "ClipboardText.h"

#include <Application.h>
#include <Clipboard.h>
#include <ClipboardBackend.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using clipboard_test::CopyText;
using clipboard_test::ReadText;

namespace {

class ClipboardTest : public testing::Test {
protected:
	// Each test starts from an empty system clipboard.
	void SetUp() override { ASSERT_EQ(CopyText(&fClipboard, ""), B_OK); }

	BClipboard fClipboard{"system"};
};

TEST_F(ClipboardTest, AboutAlertCopy_LeavesOneMimeField_WithoutTerminatingZero)
{
	const char* address = "https://tovaris.example.org/";
	ASSERT_EQ(CopyText(&fClipboard, address), B_OK);

	BClipboard reader(nullptr);
	ASSERT_TRUE(reader.Lock());
	BMessage* data = reader.Data();
	ASSERT_NE(data, nullptr);
	type_code type = 0;
	int32 count = 0;
	ASSERT_EQ(data->GetInfo("text/plain", &type, &count), B_OK);
	EXPECT_EQ(type, (type_code)B_MIME_TYPE);
	EXPECT_EQ(count, 1);
	EXPECT_EQ(data->CountNames(B_ANY_TYPE), 1);
	const void* bytes = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(data->FindData("text/plain", B_MIME_TYPE, &bytes, &size), B_OK);
	EXPECT_EQ(std::string((const char*)bytes, size), address);
	reader.Unlock();
}

TEST_F(ClipboardTest, WithoutTheLock_NothingCanBeDone)
{
	EXPECT_EQ(fClipboard.Data(), nullptr);
	const std::function<status_t()> calls[] = {
		[&] { return fClipboard.Clear(); },
		[&] { return fClipboard.Commit(); },
		[&] { return fClipboard.Revert(); },
	};
	for (const auto& call : calls)
		EXPECT_EQ(call(), B_NOT_ALLOWED);
	// Another thread's lock is not the caller's.
	ASSERT_TRUE(fClipboard.Lock());
	std::thread([&] {
		EXPECT_FALSE(fClipboard.IsLocked());
		EXPECT_EQ(fClipboard.Data(), nullptr);
		EXPECT_EQ(fClipboard.Commit(), B_NOT_ALLOWED);
	}).join();
	fClipboard.Unlock();
}

TEST_F(ClipboardTest, ClearAndChanges_WithoutCommit_LeaveTheClipboard)
{
	ASSERT_EQ(CopyText(&fClipboard, "kept"), B_OK);
	ASSERT_TRUE(fClipboard.Lock());
	fClipboard.Clear();
	fClipboard.Data()->AddData("text/plain", B_MIME_TYPE, "dropped", 7);
	EXPECT_EQ(fClipboard.Revert(), B_OK);
	EXPECT_EQ(ReadText(&fClipboard), "kept") << "Revert brings the committed data back";
	fClipboard.Clear();
	fClipboard.Data()->AddData("text/plain", B_MIME_TYPE, "dropped", 7);
	fClipboard.Unlock();
	EXPECT_EQ(ReadText(&fClipboard), "kept") << "the next lock reads the clipboard again";
	BClipboard other("system");
	EXPECT_EQ(ReadText(&other), "kept");
}

TEST_F(ClipboardTest, NestedLock_KeepsWhatTheHolderChanged)
{
	ASSERT_EQ(CopyText(&fClipboard, "before"), B_OK);
	ASSERT_TRUE(fClipboard.Lock());
	fClipboard.Clear();
	ASSERT_TRUE(fClipboard.Lock());
	EXPECT_TRUE(fClipboard.Data()->IsEmpty());
	fClipboard.Unlock();
	EXPECT_TRUE(fClipboard.IsLocked());
	fClipboard.Unlock();
	EXPECT_FALSE(fClipboard.IsLocked());
	EXPECT_EQ(ReadText(&fClipboard), "before");
}

TEST_F(ClipboardTest, Commit_ReachesEveryObjectOfTheName_AndNoOtherName)
{
	BClipboard system("system");
	BClipboard named("notes");
	uint32 before = system.SystemCount();
	ASSERT_EQ(CopyText(&named, "a note"), B_OK);
	ASSERT_EQ(CopyText(&fClipboard, "for the system"), B_OK);
	EXPECT_EQ(ReadText(&system), "for the system");
	EXPECT_EQ(ReadText(&named), "a note");
	EXPECT_EQ(BClipboard("notes").Name(), std::string("notes"));
	EXPECT_EQ(system.SystemCount(), before + 1);
	EXPECT_EQ(fClipboard.LocalCount(), 2u) << "the fixture's commit and this one";
	EXPECT_EQ(system.LocalCount(), 0u);
}

TEST_F(ClipboardTest, TwoThreads_TakeTurns)
{
	// Each round reads a counter, raises it and commits; a lock that let both in at once would
	// lose rounds.
	const int kRounds = 500;
	auto rounds = [&](BClipboard* clipboard) {
		for (int i = 0; i < kRounds; i++) {
			ASSERT_TRUE(clipboard->Lock());
			int32 count = clipboard->Data()->GetInt32("count", 0);
			clipboard->Clear();
			clipboard->Data()->AddInt32("count", count + 1);
			ASSERT_EQ(clipboard->Commit(), B_OK);
			clipboard->Unlock();
		}
	};
	BClipboard second("system");
	std::thread first([&] { rounds(&fClipboard); });
	std::thread other([&] { rounds(&second); });
	first.join();
	other.join();
	ASSERT_TRUE(fClipboard.Lock());
	EXPECT_EQ(fClipboard.Data()->GetInt32("count", 0), 2 * kRounds);
	fClipboard.Unlock();
}

// A desktop clipboard that counts how often it is asked for its contents.
class CountingBackend : public BPrivate::ClipboardBackend {
public:
	status_t Download(BMessage* data) override
	{
		sDownloads++;
		data->MakeEmpty();
		return data->AddData("text/plain", B_MIME_TYPE, "theirs", 6);
	}

	status_t Upload(const BMessage&) override
	{
		sUploads++;
		return B_OK;
	}

	static std::unique_ptr<BPrivate::ClipboardBackend> Create()
	{
		return std::make_unique<CountingBackend>();
	}

	static inline std::atomic<int> sDownloads{0};
	static inline std::atomic<int> sUploads{0};
};

// Another program's text can be slow to come, or far too large: a caller that only writes does
// not wait for it. It is fetched when the data is first read after the lock, once.
TEST(DesktopClipboardTest, OnlyAReadOfTheData_FetchesTheDesktopsClipboard)
{
	BPrivate::SetClipboardBackendFactory(&CountingBackend::Create);
	{
		BClipboard clipboard("system");
		ASSERT_EQ(CopyText(&clipboard, "ours"), B_OK);
		EXPECT_EQ(CountingBackend::sDownloads, 0) << "a lock for writing fetched the clipboard";
		EXPECT_EQ(CountingBackend::sUploads, 1);

		ASSERT_TRUE(clipboard.Lock());
		clipboard.Unlock();
		EXPECT_EQ(CountingBackend::sDownloads, 0);

		ASSERT_TRUE(clipboard.Lock());
		BMessage* data = clipboard.Data();
		ASSERT_NE(data, nullptr);
		EXPECT_EQ(CountingBackend::sDownloads, 1);
		EXPECT_EQ(clipboard.Data(), data);
		EXPECT_EQ(CountingBackend::sDownloads, 1) << "fetched once per lock";
		EXPECT_EQ(ReadText(&clipboard), "theirs") << "a nested lock reads what the holder has";
		EXPECT_EQ(CountingBackend::sDownloads, 1);
		EXPECT_EQ(clipboard.Revert(), B_OK);
		EXPECT_EQ(ReadText(&clipboard), "theirs");
		EXPECT_EQ(CountingBackend::sDownloads, 2) << "Revert fetches again when next read";
		clipboard.Unlock();
	}
	BPrivate::SetClipboardBackendFactory(nullptr);
}

TEST(ApplicationClipboardTest, BeClipboard_IsTheSystemClipboard_WhileTheApplicationLives)
{
	EXPECT_EQ(be_clipboard, nullptr);
	{
		BApplication application("application/x-vnd.tovaris-clipboard-test");
		ASSERT_NE(be_clipboard, nullptr);
		EXPECT_STREQ(be_clipboard->Name(), "system");
		ASSERT_EQ(CopyText(be_clipboard, "from the application"), B_OK);
		BClipboard system(nullptr);
		EXPECT_EQ(ReadText(&system), "from the application");
	}
	EXPECT_EQ(be_clipboard, nullptr);
}

} // namespace
