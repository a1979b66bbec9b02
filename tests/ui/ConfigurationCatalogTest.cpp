// The catalogue of configurations: which one a bound function comes from, across changes of the
// folder, and read over several calls when the folder is large.
#include <ConfigurationCatalog.h>

#include <FunctionNode.h>
#include <KvStrings.h>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

namespace {

using tovaris_test::TempDir;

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

TEST(ConfigurationCatalog, EachChangeOfTheFolderIsSeen_AndTheFirstByNameKeepsAShared)
{
	TempDir dir;
	dir.Write("B.zepc", Configuration("Shared"));
	dir.Write("C.zepc", Configuration("Own"));
	ConfigurationCatalog catalog;
	EXPECT_TRUE(catalog.Refresh(dir.Path().c_str()));
	EXPECT_EQ(NameOf(catalog, "Shared"), "B");
	EXPECT_EQ(NameOf(catalog, "Own"), "C");
	EXPECT_EQ(NameOf(catalog, "None"), "");
	EXPECT_FALSE(catalog.Refresh(dir.Path().c_str()));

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
		EXPECT_TRUE(catalog.Refresh(dir.Path().c_str()));
		EXPECT_EQ(NameOf(catalog, "Shared"), step.shared);
		EXPECT_EQ(NameOf(catalog, "Own"), step.own);
	}
}

TEST(ConfigurationCatalog, ReadInPieces_AnswersFromTheLastWholeCatalogueUntilDone)
{
	TempDir dir;
	dir.Write("Old.zepc", Configuration("Old"));
	ConfigurationCatalog catalog;
	ASSERT_TRUE(catalog.Refresh(dir.Path().c_str()));
	for (int i = 0; i < 5; i++)
		dir.Write("N" + std::to_string(i) + ".zepc", Configuration("New" + std::to_string(i)));
	int calls = 0;
	bool complete = false;
	while (!complete && calls < 10) {
		catalog.Refresh(dir.Path().c_str(), 2, &complete);
		calls++;
		if (!complete) {
			EXPECT_EQ(NameOf(catalog, "Old"), "Old");
			EXPECT_EQ(NameOf(catalog, "New0"), "");
		}
	}
	EXPECT_TRUE(complete);
	EXPECT_EQ(calls, 3);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(NameOf(catalog, ("New" + std::to_string(i)).c_str()), "N" + std::to_string(i));
	EXPECT_EQ(NameOf(catalog, "Old"), "Old");
	// Nothing left to read: one call is the whole of it.
	EXPECT_FALSE(catalog.Refresh(dir.Path().c_str(), 2, &complete));
	EXPECT_TRUE(complete);
}

} // namespace
