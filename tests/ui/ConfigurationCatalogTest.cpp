// The catalog that tells the bindings window where a bound function comes from, and whether its
// configuration now defines it otherwise, across changes of its folders, read over several calls
// when they are large.
#include <ConfigReader.h>
#include <ConfigurationCatalog.h>
#include <ConfigurationNode.h>
#include <FunctionNode.h>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

// The function titled `title` in the configuration `text`, as a binding's copy of it.
std::unique_ptr<FunctionNode> FunctionOf(const tovaris_test::TempDir& temp, const std::string& text,
	const std::string& title)
{
	std::string path = temp.Write("read.zepc", text);
	std::unique_ptr<ConfigurationNode> configuration(GetConfiguration(path.c_str()));
	std::filesystem::remove(path);
	if (configuration == nullptr)
		return nullptr;
	for (TabNode* tab = configuration->members.tabs.First(); tab != nullptr; tab = tab->Next()) {
		for (FunctionNode* function = tab->members.functions.First(); function != nullptr;
			 function = function->Next()) {
			if (title == function->title)
				return std::make_unique<FunctionNode>(*function);
		}
	}
	return nullptr;
}

std::string Player(const std::string& functions)
{
	return "MessageReceiver = \"application/x-vnd.Test-Player\"\nTab Player {\n" + functions
		+ "}\n";
}

TEST(ConfigurationCatalogTest, OriginOf_NamesTheClosestConfiguration_AndWhetherItChanged)
{
	tovaris_test::TempDir user;
	tovaris_test::TempDir shipped;
	shipped.Write("Player.zepc",
		Player("\tPlay = SendMessage 'PLPS'\n\tLouder = SendMessage 'BSET' AddInt32 \"data\" 7\n"
			   "\tNext = Execute \"playerctl next\"\n"));
	shipped.Write("Other.zepc", Player("\tPlay = SendMessage 'PLAY'\n"));
	// The user's Shell hides nothing and holds Next as a command too.
	user.Write("Shell.zepc", "Tab Shell {\n\tNext = Execute \"mpc next\"\n}\n");
	ConfigurationCatalog catalog;
	catalog.Refresh({user.Path(), shipped.Path()});

	struct Case {
		const char* functions;
		const char* title;
		const char* configuration;
		bool changed;
	};
	const Case cases[] = {
		// As it stands in a file: that file, unchanged, even after another of the same title.
		{"\tPlay = SendMessage 'PLAY'\n", "Play", "Other", false},
		{"\tPlay = SendMessage 'PLPS'\n", "Play", "Player", false},
		// The same kind, title, target and command with another data field.
		{"\tLouder = SendMessage 'BSET' AddInt32 \"data\" 5\n", "Louder", "Player", true},
		// Another command: the first by name with that title and kind wins, Player before Shell.
		{"\tNext = Execute \"xdotool key XF86AudioNext\"\n", "Next", "Player", true},
		// The title alone, of another kind.
		{"\tNext = SendMessage 'NEXT'\n", "Next", "Player", true},
		// No such title anywhere.
		{"\tStop = SendMessage 'STOP'\n", "Stop", "", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.functions);
		std::unique_ptr<FunctionNode> bound = FunctionOf(user, Player(c.functions), c.title);
		ASSERT_NE(bound, nullptr);
		ConfigurationCatalog::Origin origin = catalog.OriginOf(bound.get());
		EXPECT_EQ(origin.configuration, c.configuration);
		EXPECT_EQ(origin.changed, c.changed);
		// The current function is there exactly for a changed one.
		std::unique_ptr<FunctionNode> current(catalog.CurrentFunction(bound.get()));
		EXPECT_EQ(current != nullptr, c.changed);
		if (current != nullptr) {
			EXPECT_STREQ(current->title, c.title);
			EXPECT_FALSE(catalog.OriginOf(current.get()).changed);
		}
	}
}

TEST(ConfigurationCatalogTest, UsersFile_HidesTheShippedOneOfTheSameName)
{
	tovaris_test::TempDir user;
	tovaris_test::TempDir shipped;
	shipped.Write("Player.zepc", Player("\tPlay = SendMessage 'PLAY'\n"));
	user.Write("Player.zepc", Player("\tPlay = SendMessage 'PLPS'\n"));
	ConfigurationCatalog catalog;
	catalog.Refresh({user.Path(), shipped.Path()});
	std::unique_ptr<FunctionNode> old = FunctionOf(user, Player("\tPlay = SendMessage 'PLAY'\n"),
		"Play");
	ASSERT_NE(old, nullptr);
	ConfigurationCatalog::Origin origin = catalog.OriginOf(old.get());
	EXPECT_EQ(origin.configuration, "Player");
	EXPECT_TRUE(origin.changed);
	std::unique_ptr<FunctionNode> current(catalog.CurrentFunction(old.get()));
	ASSERT_NE(current, nullptr);
	EXPECT_EQ(current->what, (uint32)'PLPS');

	// Changed again on disk after it was read: the catalog reads it again when asked to. (Of
	// another size: two writes within one clock tick of the file system leave the same time.)
	user.Write("Player.zepc", "// back\n" + Player("\tPlay = SendMessage 'PLAY'\n"));
	catalog.Refresh({user.Path(), shipped.Path()});
	EXPECT_FALSE(catalog.OriginOf(old.get()).changed);
}

std::string Configuration(const std::string& title)
{
	return "Tab T {\n\t" + title + " = Launch\n}\n";
}

std::string NameOf(const ConfigurationCatalog& catalog, const char* title)
{
	FunctionNode function;
	function.kind = FunctionNode::kLaunch;
	function.SetTitle(title);
	return catalog.NameOf(&function);
}

TEST(ConfigurationCatalogTest, EachChangeOfTheFolderIsSeen_AndTheFirstByNameKeepsAShared)
{
	tovaris_test::TempDir dir;
	dir.Write("B.zepc", Configuration("Shared"));
	dir.Write("C.zepc", Configuration("Own"));
	ConfigurationCatalog catalog;
	EXPECT_TRUE(catalog.Refresh({dir.Path()}));
	EXPECT_EQ(NameOf(catalog, "Shared"), "B");
	EXPECT_EQ(NameOf(catalog, "Own"), "C");
	EXPECT_EQ(NameOf(catalog, "None"), "");
	EXPECT_FALSE(catalog.Refresh({dir.Path()}));

	struct Step {
		const char* what;
		std::function<void()> change;
		const char* shared;
		const char* own;
	} steps[] = {
		{"a file added before the others", [&] { dir.Write("A.zepc", Configuration("Shared")); },
			"A", "C"},
		{"a file changed", [&] { dir.Write("C.zepc", Configuration("Other") + "// longer\n"); },
			"A", ""},
		{"a file removed", [&] { unlink(dir.File("A.zepc").c_str()); }, "B", ""},
	};
	for (const Step& step : steps) {
		SCOPED_TRACE(step.what);
		step.change();
		EXPECT_TRUE(catalog.Refresh({dir.Path()}));
		EXPECT_EQ(NameOf(catalog, "Shared"), step.shared);
		EXPECT_EQ(NameOf(catalog, "Own"), step.own);
	}
}

TEST(ConfigurationCatalogTest, ReadInPieces_AnswersOnceWhole)
{
	tovaris_test::TempDir dir;
	dir.Write("Old.zepc", Configuration("Old"));
	ConfigurationCatalog catalog;
	ASSERT_TRUE(catalog.Refresh({dir.Path()}));
	for (int i = 0; i < 5; i++)
		dir.Write("N" + std::to_string(i) + ".zepc", Configuration("New" + std::to_string(i)));
	// Two files a call.
	const off_t pair = 2 * (off_t)Configuration("New0").size();
	int calls = 0;
	bool complete = false;
	while (!complete && calls < 20) {
		catalog.Refresh({dir.Path()}, pair, &complete);
		calls++;
		// A catalogue half read answers nothing rather than half an answer.
		if (!complete) {
			EXPECT_EQ(NameOf(catalog, "Old"), "");
		}
	}
	EXPECT_TRUE(complete);
	// Two files a call, then the five indexes, one a call.
	EXPECT_EQ(calls, 3 + 5);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(NameOf(catalog, ("New" + std::to_string(i)).c_str()), "N" + std::to_string(i));
	EXPECT_EQ(NameOf(catalog, "Old"), "Old");
	// Nothing left to read: one call is the whole of it.
	EXPECT_FALSE(catalog.Refresh({dir.Path()}, pair, &complete));
	EXPECT_TRUE(complete);
	// A call without a bound finishes a reading that one with a bound began.
	dir.Write("N0.zepc", Configuration("Renamed") + "// longer\n");
	dir.Write("N1.zepc", Configuration("Other") + "// longer\n");
	dir.Write("N2.zepc", Configuration("Third") + "// longer\n");
	catalog.Refresh({dir.Path()}, pair, &complete);
	EXPECT_FALSE(complete);
	EXPECT_TRUE(catalog.Refresh({dir.Path()}));
	EXPECT_EQ(NameOf(catalog, "Renamed"), "N0");
	EXPECT_EQ(NameOf(catalog, "Third"), "N2");
	EXPECT_EQ(NameOf(catalog, "New0"), "");
}

TEST(ConfigurationCatalogTest, ReadInPieces_ByBytes_AFileAboveTheBoundTakesACallOfItsOwn)
{
	tovaris_test::TempDir dir;
	const off_t small = (off_t)Configuration("A").size();
	dir.Write("A.zepc", Configuration("A"));
	dir.Write("B.zepc", Configuration("B") + "// " + std::string(10 * small, 'x') + "\n");
	dir.Write("C.zepc", Configuration("C"));
	dir.Write("D.zepc", Configuration("D"));
	ConfigurationCatalog catalog;
	// A alone (B would go beyond the bound), B alone, C and D, then the five indexes.
	int calls = 0;
	bool complete = false;
	while (!complete && calls < 20) {
		catalog.Refresh({dir.Path()}, 2 * small, &complete);
		calls++;
	}
	EXPECT_TRUE(complete);
	EXPECT_EQ(calls, 3 + 5);
	for (const char* name : {"A", "B", "C", "D"})
		EXPECT_EQ(NameOf(catalog, name), name);
}

} // namespace
