// The Debian package as scripts/package.sh builds it from this build tree: its files, its
// Depends line, lintian's verdict, and the packaged program run from an unpacked copy.
#include <ChildProcess.h>
#include <TestSupport.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using tovaris_test::ReadFile;
using tovaris_test::RunToEnd;
using tovaris_test::SplitLines;
using tovaris_test::TempDir;

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kPrograms = {"tovaris", "tovaris-config", "tovaris-monitor",
	"tovaris-virtual-receiver", "tovaris-virtual-remote", "tovaris-script-target",
	"tovaris-settings", "tovaris-kit-gallery", "tovaris-mpris", "tovaris-dbus", "tovaris-volume",
	"tovaris-keys"};

bool ToolExists(const std::string& tool)
{
	return RunToEnd({"sh", "-c", "command -v " + tool}).status == 0;
}

class DebianPackageTest : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "lintian", "cpack"}) {
			if (!ToolExists(tool)) {
				sSkip = std::string(tool) + " is missing (scripts/install-deps.sh installs it)";
				return;
			}
		}
		sOut = new TempDir;
		tovaris_test::ChildOptions options;
		options.environment = {"TMPDIR=" + sOut->Path()};
		tovaris_test::ChildRun run = RunToEnd(
			{TOVARIS_SOURCE_TREE "/scripts/package.sh", sOut->Path() + "/out", TOVARIS_BUILD_TREE},
			options, std::chrono::minutes(5));
		sLog = run.out + run.err;
		sStatus = run.status;
		std::string architecture = RunToEnd({"dpkg", "--print-architecture"}).out;
		architecture = architecture.substr(0, architecture.find('\n'));
		sPackage = sOut->Path() + "/out/tovaris_" TOVARIS_VERSION_TEXT "_" + architecture + ".deb";
	}

	static void TearDownTestSuite()
	{
		delete sOut;
		sOut = nullptr;
	}

	void SetUp() override
	{
		if (!sSkip.empty())
			GTEST_SKIP() << sSkip;
		ASSERT_EQ(sStatus, 0) << sLog;
		ASSERT_TRUE(fs::is_regular_file(sPackage)) << sLog;
	}

	static inline std::string sSkip;
	static inline TempDir* sOut = nullptr;
	static inline std::string sLog;
	static inline int sStatus = -1;
	static inline std::string sPackage;
};

TEST_F(DebianPackageTest, HoldsTheProgramsUnderUsrLibWithLinks_TheirFilesAndNothingElse)
{
	tovaris_test::ChildRun list = RunToEnd({"dpkg-deb", "--contents", sPackage});
	ASSERT_EQ(list.status, 0) << list.err;
	// "-rwxr-xr-x root/root 1234 2027-01-03 12:00 ./usr/bin/x -> ../lib/tovaris/x"
	std::set<std::string> files;
	std::set<std::string> links;
	for (const std::string& line : SplitLines(list.out)) {
		std::istringstream fields(line);
		std::string mode, owner, size, date, time, path, arrow, target;
		fields >> mode >> owner >> size >> date >> time;
		std::getline(fields >> std::ws, path);
		EXPECT_EQ(owner, "root/root") << line;
		size_t link = path.find(" -> ");
		if (mode[0] == 'l') {
			ASSERT_NE(link, std::string::npos) << line;
			links.insert(path.substr(0, link) + " -> " + path.substr(link + 4));
		} else if (mode[0] == '-') {
			files.insert(path);
		}
		EXPECT_EQ(path.rfind("./usr/", 0), 0u) << line;
		EXPECT_EQ(path.find("/usr/local"), std::string::npos) << line;
	}
	for (const std::string& program : kPrograms) {
		SCOPED_TRACE(program);
		EXPECT_TRUE(files.count("./usr/lib/tovaris/" + program));
		EXPECT_TRUE(links.count("./usr/bin/" + program + " -> ../lib/tovaris/" + program));
		EXPECT_TRUE(files.count("./usr/share/man/man1/" + program + ".1.gz"));
	}
	for (const char* file : {"./usr/share/applications/tovaris.desktop",
			 "./usr/share/icons/hicolor/scalable/apps/tovaris.svg",
			 "./usr/share/icons/hicolor/128x128/apps/tovaris.png",
			 "./usr/share/doc/tovaris/copyright", "./usr/share/doc/tovaris/changelog.gz"})
		EXPECT_TRUE(files.count(file)) << file;
	int configurations = 0;
	for (const auto& entry : fs::directory_iterator(TOVARIS_SOURCE_TREE "/Configurations")) {
		EXPECT_TRUE(
			files.count("./usr/lib/tovaris/Configurations/" + entry.path().filename().string()))
			<< entry.path();
		configurations++;
	}
	EXPECT_GE(configurations, 6);
	// Nothing of the tests, benchmarks or build tree comes with it.
	for (const std::string& file : files) {
		EXPECT_EQ(file.find("test"), std::string::npos) << file;
		EXPECT_EQ(file.find("bench"), std::string::npos) << file;
	}
}

TEST_F(DebianPackageTest, DependsOnTheLibrariesItLinks)
{
	tovaris_test::ChildRun field = RunToEnd({"dpkg-deb", "--field", sPackage, "Depends"});
	ASSERT_EQ(field.status, 0) << field.err;
	// Computed, so each comes with the least version of its symbols; the font is named by hand.
	for (const char* package : {"libc6 (>= ", "libx11-6", "libcairo2 (>= ", "libpango-1.0-0",
			 "libpangocairo-1.0-0", "libxkbcommon0", "libsystemd0", "libpulse0", "libxtst6",
			 "libevdev2", "libstdc++6", "libglib2.0-0", "fonts-dejavu-core"})
		EXPECT_NE(field.out.find(package), std::string::npos) << package << " in " << field.out;
	EXPECT_EQ(field.out.find("-dev"), std::string::npos) << field.out;
	tovaris_test::ChildRun version = RunToEnd({"dpkg-deb", "--field", sPackage, "Version"});
	EXPECT_EQ(version.out, TOVARIS_VERSION_TEXT "\n");
}

TEST_F(DebianPackageTest, LintianFindsNoError)
{
	tovaris_test::ChildRun run = RunToEnd({"lintian", "--tag-display-limit", "0", sPackage}, {},
		std::chrono::minutes(3));
	for (const std::string& line : SplitLines(run.out))
		EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
	// lintian ends with 1 when it reports an error, and 2 when it could not check at all.
	EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << run.err;
	EXPECT_EQ(run.status, 0) << run.out;
}

TEST_F(DebianPackageTest, UnpackedCopy_RunsAndNamesItsProgramsByTheirWholePaths)
{
	TempDir root;
	tovaris_test::ChildRun unpack = RunToEnd({"dpkg-deb", "--extract", sPackage, root.Path()});
	ASSERT_EQ(unpack.status, 0) << unpack.err;
	tovaris_test::ChildRun version = RunToEnd({root.Path() + "/usr/bin/tovaris", "--version"});
	EXPECT_EQ(version.status, 0) << version.err;
	EXPECT_EQ(version.out, "tovaris " TOVARIS_VERSION_TEXT "\n");
	std::string entry = ReadFile(root.Path() + "/usr/share/applications/tovaris.desktop");
	EXPECT_NE(entry.find("\nExec=/usr/lib/tovaris/tovaris\n"), std::string::npos) << entry;
	for (const char* bridge : {"tovaris-mpris", "tovaris-dbus", "tovaris-volume", "tovaris-keys"}) {
		std::string text = ReadFile(
			root.Path() + "/usr/share/applications/" + std::string(bridge) + ".desktop");
		EXPECT_NE(text.find("\nExec=/usr/lib/tovaris/" + std::string(bridge)), std::string::npos)
			<< text;
	}
	// Stripped: no debugging sections are shipped.
	tovaris_test::ChildRun sections = RunToEnd(
		{"sh", "-c", "objdump -h \"$0\" | grep -c debug_info || true",
			root.Path() + "/usr/lib/tovaris/tovaris"});
	EXPECT_EQ(sections.out, "0\n");
}

// The program run by root saves into the application folder, which holds no file of the package
// then; a purge takes those settings and the folder, anything else stays, and so does all of it
// on a mere removal. Run on a copy of the root the scripts are given, as dpkg --root does.
TEST_F(DebianPackageTest, Postrm_PurgeTakesWhatRootSavedBesideTheProgram)
{
	TempDir control;
	tovaris_test::ChildRun extract = RunToEnd(
		{"dpkg-deb", "--control", sPackage, control.Path() + "/DEBIAN"});
	ASSERT_EQ(extract.status, 0) << extract.err;
	std::string postrm = control.Path() + "/DEBIAN/postrm";
	ASSERT_TRUE(fs::is_regular_file(postrm));
	EXPECT_NE(fs::status(postrm).permissions() & fs::perms::owner_exec, fs::perms::none);
	struct Case {
		const char* action;
		bool settingsGo;
	};
	for (const Case& c : {Case{"remove", false}, Case{"upgrade", false},
			 Case{"failed-upgrade", false}, Case{"abort-install", false}, Case{"purge", true}}) {
		SCOPED_TRACE(c.action);
		TempDir root;
		fs::create_directories(root.Path() + "/usr/lib/tovaris/Settings");
		fs::create_directories(root.Path() + "/usr/lib/other");
		root.Write("usr/lib/tovaris/Settings/Mine.zeps", "bindings");
		root.Write("usr/lib/other/kept", "another package's");
		tovaris_test::ChildOptions options;
		options.environment = {"DPKG_ROOT=" + root.Path()};
		tovaris_test::ChildRun run = RunToEnd({postrm, c.action}, options);
		EXPECT_EQ(run.status, 0) << run.err;
		EXPECT_EQ(fs::exists(root.Path() + "/usr/lib/tovaris"), !c.settingsGo);
		EXPECT_EQ(fs::exists(root.Path() + "/usr/lib/tovaris/Settings/Mine.zeps"), !c.settingsGo);
		EXPECT_EQ(ReadFile(root.Path() + "/usr/lib/other/kept"), "another package's");
	}
	// A purge with no settings left, or after the folder went, is no error.
	TempDir bare;
	tovaris_test::ChildOptions options;
	options.environment = {"DPKG_ROOT=" + bare.Path()};
	EXPECT_EQ(RunToEnd({postrm, "purge"}, options).status, 0);
	EXPECT_TRUE(fs::is_directory(bare.Path()));
}

} // namespace
