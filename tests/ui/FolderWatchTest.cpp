// The watch of the configuration and settings folders on a looper of its own: which group is told
// when a folder's files change, also after the folder was removed and made again.
#include <FolderWatch.h>

#include <Looper.h>
#include <TestSupport.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

using namespace tovaris_test;

namespace {

enum { kConfigurations = 1, kSettings = 2 };

class FolderWatchTest : public testing::Test {
protected:
	void SetUp() override
	{
		fLooper = new BLooper("folder watch test");
		fLooper->Run();
		fWatch = std::make_unique<FolderWatch>(fLooper, [this](int32 group) {
			std::lock_guard<std::mutex> lock(fMutex);
			fTold[group]++;
		});
	}
	void TearDown() override
	{
		if (fLooper->Lock()) {
			fWatch.reset();
			fLooper->Quit();
		}
	}

	int Told(int32 group)
	{
		std::lock_guard<std::mutex> lock(fMutex);
		return fTold[group];
	}
	// Waits until `group` has been told more than `before` times.
	bool ToldAfter(int32 group, int before)
	{
		return WaitUntil([&] { return Told(group) > before; });
	}

	TempDir fRoot;
	BLooper* fLooper = nullptr;
	std::unique_ptr<FolderWatch> fWatch;
	std::mutex fMutex;
	std::map<int32, int> fTold;
};

} // namespace

TEST_F(FolderWatchTest, AFileWritten_IsToldForItsFolderAlone)
{
	const std::string configurations = fRoot.File("Configurations");
	const std::string settings = fRoot.File("Settings");
	ASSERT_EQ(mkdir(configurations.c_str(), 0755), 0);
	ASSERT_EQ(mkdir(settings.c_str(), 0755), 0);
	ASSERT_EQ(fWatch->Watch(configurations, kConfigurations), B_OK);
	ASSERT_EQ(fWatch->Watch(settings, kSettings), B_OK);
	fRoot.Write("Configurations/Player", "x");
	EXPECT_TRUE(ToldAfter(kConfigurations, 0));
	EXPECT_EQ(Told(kSettings), 0);
	EXPECT_NE(fWatch->Watch(fRoot.File("Missing"), kSettings), B_OK);
}

// How the folder goes: removed alone, with the folder above it, or moved away.
struct Going {
	const char* name;
	const char* removed;
};

void PrintTo(const Going& going, std::ostream* out)
{
	*out << going.name;
}

class FolderGoneTest : public FolderWatchTest, public testing::WithParamInterface<Going> {};

TEST_P(FolderGoneTest, AndMadeAgain_IsWatchedAgain)
{
	const std::string settings = fRoot.File("tovaris/Settings");
	std::filesystem::create_directories(settings);
	ASSERT_EQ(fWatch->Watch(settings, kSettings), B_OK);
	if (GetParam().removed != nullptr)
		std::filesystem::remove_all(fRoot.File(GetParam().removed));
	else
		std::filesystem::rename(settings, fRoot.File("tovaris/Old Settings"));
	// The folder going is a change of its own.
	ASSERT_TRUE(ToldAfter(kSettings, 0));

	int gone = Told(kSettings);
	std::filesystem::create_directories(settings);
	// Told once the folder is there again, and of the files written in it afterwards.
	ASSERT_TRUE(ToldAfter(kSettings, gone));
	int back = Told(kSettings);
	fRoot.Write("tovaris/Settings/Evening", "x");
	EXPECT_TRUE(ToldAfter(kSettings, back));
}

INSTANTIATE_TEST_SUITE_P(Ways, FolderGoneTest,
	testing::Values(Going{"Removed", "tovaris/Settings"}, Going{"RemovedWithItsParent", "tovaris"},
		Going{"MovedAway", nullptr}),
	[](const testing::TestParamInfo<Going>& info) { return std::string(info.param.name); });
