// The catalog that tells the bindings window where a bound function comes from, and whether its
// configuration now defines it otherwise.
#include <ConfigReader.h>
#include <ConfigurationCatalog.h>
#include <ConfigurationNode.h>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <filesystem>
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

} // namespace
