#include <ConfigurationNode.h>
#include <ConnectionNode.h>
#include <FunctionNode.h>
#include <KvStrings.h>
#include <TabNode.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A record that counts its destructions, so that a test sees every record of a tree go exactly
// once without a sanitizer.
template <class Record>
struct Counted : Record {
	using Record::Record;
	~Counted() override { sDestroyed++; }
	static inline int sDestroyed = 0;
};

void ResetCounts()
{
	Counted<TabNode>::sDestroyed = 0;
	Counted<FunctionNode>::sDestroyed = 0;
	Counted<AddNode>::sDestroyed = 0;
	Counted<SpecifierNode>::sDestroyed = 0;
}

AddNode* MakeField(int16 type, const char* title, int32 value, const char* string)
{
	AddNode* field = new Counted<AddNode>;
	field->type = type;
	field->value = value;
	field->SetTitle(title);
	if (string != nullptr)
		field->SetString(string);
	return field;
}

SpecifierNode* MakeSpecifier(const char* title, int32 index, const char* name)
{
	SpecifierNode* specifier = new Counted<SpecifierNode>;
	specifier->SetTitle(title);
	if (index >= 0) {
		specifier->index = index;
		specifier->hasIndex = 1;
	} else if (name != nullptr) {
		specifier->SetString(name);
	}
	return specifier;
}

TEST(Records, Defaults)
{
	SpecifierNode specifier;
	EXPECT_EQ(specifier.index, -1);
	EXPECT_EQ(specifier.hasIndex, 0);
	EXPECT_EQ(specifier.title, nullptr);
	EXPECT_EQ(specifier.string, nullptr);
	EXPECT_EQ(specifier.state, 1);

	AddNode field;
	EXPECT_EQ(field.type, 0);
	EXPECT_EQ(field.value, 0);
	EXPECT_EQ(field.title, nullptr);

	FunctionNode function;
	EXPECT_EQ(function.kind, 0);
	EXPECT_EQ(function.what, 0u);
	EXPECT_EQ(function.repeat, 0);
	EXPECT_EQ(function.title, nullptr);
	EXPECT_EQ(function.command, nullptr);
	EXPECT_EQ(function.signature, nullptr);
	EXPECT_EQ(function.dataFields.HowMany(), 0);
	EXPECT_EQ(function.specifiers.HowMany(), 0);

	ConnectionNode binding;
	EXPECT_EQ(binding.function, nullptr);
	EXPECT_EQ(binding.autoLaunch, 0);
	for (uint8 byte : binding.fingerPrint)
		EXPECT_EQ(byte, 0);

	ConfigurationNode configuration;
	EXPECT_EQ(configuration.members.title, nullptr);
	EXPECT_EQ(configuration.members.signature, nullptr);
	EXPECT_FALSE(configuration.members.defaultAutoStart);
	EXPECT_EQ(configuration.members.tabs.HowMany(), 0);
	EXPECT_EQ(configuration.members.specifiers.HowMany(), 0);
	EXPECT_EQ(configuration.state, 1);
}

TEST(Records, SetTitleTwice_KeepsOnlySecondCopy)
{
	char text[] = "first";
	FunctionNode function;
	function.SetTitle(text);
	EXPECT_NE(function.title, text);
	EXPECT_STREQ(function.title, "first");
	function.SetTitle("second");
	EXPECT_STREQ(function.title, "second");
	strcpy(text, "other");
	EXPECT_STREQ(function.title, "second");

	AddNode field;
	field.SetString("a");
	field.SetString("b");
	EXPECT_STREQ(field.string, "b");
}

TEST(Records, CopyOfFunctionWithNullStrings_HasNullStrings)
{
	FunctionNode source;
	source.SetTitle("Play");
	FunctionNode copy(source);
	EXPECT_STREQ(copy.title, "Play");
	EXPECT_NE(copy.title, source.title);
	EXPECT_EQ(copy.command, nullptr);
	EXPECT_EQ(copy.signature, nullptr);
}

TEST(Records, DeepCopy_IsEqualDistinctAndSurvivesSource)
{
	KvList<FunctionNode> tab;
	FunctionNode* source = new FunctionNode;
	source->SetTitle("Louder");
	source->command = new char[4];
	strcpy(source->command, "cmd");
	source->signature = new char[4];
	strcpy(source->signature, "sig");
	source->what = 0xfffffff0u;
	source->kind = FunctionNode::kSendMessage;
	source->repeat = 1;
	source->dataFields.AddTail(MakeField(AddNode::kBool, "on", 1, nullptr));
	source->dataFields.AddTail(MakeField(AddNode::kString, "name", 0, "two words"));
	source->dataFields.AddTail(MakeField(AddNode::kInt32, "data", -5, nullptr));
	source->specifiers.AddTail(MakeSpecifier("Window", 0, nullptr));
	source->specifiers.AddTail(MakeSpecifier("View", -1, "Main"));
	tab.AddTail(source);

	FunctionNode* copy = new FunctionNode(*source);
	EXPECT_EQ(copy->state, 1);
	EXPECT_EQ(copy->what, 0xfffffff0u);
	EXPECT_EQ(copy->kind, 1);
	EXPECT_EQ(copy->repeat, 1);
	EXPECT_STREQ(copy->command, "cmd");
	EXPECT_NE(copy->command, source->command);
	EXPECT_STREQ(copy->signature, "sig");
	ASSERT_EQ(copy->dataFields.HowMany(), 3);
	ASSERT_EQ(copy->specifiers.HowMany(), 2);

	const AddNode* original = source->dataFields.First();
	for (const AddNode* field = copy->dataFields.First(); field != nullptr;
		 field = field->Next(), original = original->Next()) {
		EXPECT_NE(field, original);
		EXPECT_EQ(field->state, 2);
		EXPECT_EQ(field->type, original->type);
		EXPECT_EQ(field->value, original->value);
		EXPECT_STREQ(field->title, original->title);
		EXPECT_NE(field->title, original->title);
		if (original->string == nullptr) {
			EXPECT_EQ(field->string, nullptr);
		} else {
			EXPECT_NE(field->string, original->string);
		}
	}

	delete source;
	EXPECT_EQ(tab.HowMany(), 0);

	EXPECT_STREQ(copy->title, "Louder");
	const AddNode* second = copy->dataFields.First()->Next();
	EXPECT_STREQ(second->string, "two words");
	const SpecifierNode* window = copy->specifiers.First();
	EXPECT_STREQ(window->title, "Window");
	EXPECT_EQ(window->index, 0);
	EXPECT_EQ(window->hasIndex, 1);
	const SpecifierNode* view = window->Next();
	EXPECT_STREQ(view->string, "Main");
	EXPECT_EQ(view->index, -1);
	EXPECT_EQ(view->hasIndex, 0);
	delete copy;
}

TEST(Records, CopyFNTwice_KeepsOneCopy)
{
	FunctionNode first;
	first.SetTitle("one");
	FunctionNode second;
	second.SetTitle("two");
	ConnectionNode binding;
	binding.CopyFN(&first);
	ASSERT_NE(binding.function, nullptr);
	EXPECT_NE(binding.function, &first);
	binding.CopyFN(&second);
	EXPECT_STREQ(binding.function->title, "two");
	EXPECT_NE(binding.function, &second);
}

TEST(Records, BindingListDestruction_DeletesFunctionCopies)
{
	FunctionNode function;
	function.SetTitle("Play");
	function.dataFields.AddTail(MakeField(AddNode::kInt8, "x", 3, nullptr));
	KvList<ConnectionNode> table;
	for (int i = 0; i < 3; i++) {
		ConnectionNode* binding = new ConnectionNode;
		binding->CopyFN(&function);
		binding->fingerPrint[0] = (uint8)i;
		table.AddTail(binding);
	}
	EXPECT_EQ(table.HowMany(), 3);
	table.DeleteAll();
	EXPECT_EQ(table.HowMany(), 0);
	EXPECT_STREQ(function.title, "Play");
}

TEST(Records, DeletingLinkedFunction_RemovesItAndItsRecords)
{
	TabNode tab("Playback");
	FunctionNode* a = new FunctionNode;
	FunctionNode* b = new FunctionNode;
	b->dataFields.AddTail(MakeField(AddNode::kBool, "x", 0, nullptr));
	b->specifiers.AddTail(MakeSpecifier("Volume", -1, nullptr));
	tab.members.functions.AddTail(a);
	tab.members.functions.AddTail(b);
	delete b;
	EXPECT_EQ(tab.members.functions.HowMany(), 1);
	EXPECT_EQ(tab.members.functions.First(), a);
}

TEST(Records, SetStringTwice_FreesFirst)
{
	ConfigurationNode configuration;
	// The sanitizer build sees the first copy leak if it is not freed.
	EXPECT_TRUE(configuration.SetString(&configuration.members.signature, "first"));
	EXPECT_TRUE(configuration.SetString(&configuration.members.signature, "second"));
	EXPECT_STREQ(configuration.members.signature, "second");
}

TEST(Records, EmptyTabLabel_IsEmptyStringNotNull)
{
	TabNode tab("");
	ASSERT_NE(tab.members.title, nullptr);
	EXPECT_STREQ(tab.members.title, "");
}

// Builds a configuration with two tabs of functions and two shared specifiers.
ConfigurationNode* MakeConfiguration()
{
	ConfigurationNode* configuration = new ConfigurationNode;
	configuration->SetString(&configuration->members.signature, "application/x-vnd.Demo");
	configuration->SetString(&configuration->members.title, "Demo");
	configuration->members.specifiers.AddTail(MakeSpecifier("Window", 0, nullptr));
	configuration->members.specifiers.AddTail(MakeSpecifier("View", -1, "Main"));
	for (const char* label : {"One", "Two"}) {
		TabNode* tab = new Counted<TabNode>(label);
		for (int i = 0; i < 2; i++) {
			FunctionNode* function = new Counted<FunctionNode>;
			function->SetTitle(label);
			function->dataFields.AddTail(MakeField(AddNode::kString, "s", 0, "text"));
			function->specifiers.AddTail(MakeSpecifier("Volume", -1, nullptr));
			tab->members.functions.AddTail(function);
		}
		configuration->members.tabs.AddTail(tab);
	}
	return configuration;
}

TEST(Records, ConfigurationWithLinkedTabs_DestroysEverything)
{
	ConfigurationNode* configuration = MakeConfiguration();
	ResetCounts();
	delete configuration;
	EXPECT_EQ(Counted<TabNode>::sDestroyed, 2);
	EXPECT_EQ(Counted<FunctionNode>::sDestroyed, 4);
	EXPECT_EQ(Counted<AddNode>::sDestroyed, 4);
	// Two shared ones and one in each function.
	EXPECT_EQ(Counted<SpecifierNode>::sDestroyed, 6);
}

TEST(Records, UnlinkedTabs_SurviveTheConfiguration)
{
	ConfigurationNode* configuration = MakeConfiguration();
	KvList<TabNode> kept;
	while (TabNode* tab = configuration->members.tabs.First()) {
		tab->Remove();
		kept.AddTail(tab);
	}
	ResetCounts();
	delete configuration;
	EXPECT_EQ(Counted<TabNode>::sDestroyed, 0);
	EXPECT_EQ(Counted<FunctionNode>::sDestroyed, 0);
	EXPECT_EQ(Counted<SpecifierNode>::sDestroyed, 2);
	ASSERT_EQ(kept.HowMany(), 2);
	EXPECT_STREQ(kept.First()->members.title, "One");
	EXPECT_EQ(kept.First()->members.functions.HowMany(), 2);
	EXPECT_STREQ(kept.First()->Next()->members.functions.First()->dataFields.First()->string,
		"text");
}

} // namespace

namespace {

// Every part that changes what a function does tells two functions apart; the title and the
// repeat flag do not.
TEST(Records, SameFunction_ComparesWhatTheFunctionDoes_NotItsTitle)
{
	auto base = [] {
		auto* function = new FunctionNode;
		function->SetTitle("Play");
		function->kind = FunctionNode::kSendMessage;
		function->what = 'PLAY';
		function->signature = KvStrDup("application/x-vnd.Test");
		function->dataFields.AddTail(MakeField(AddNode::kInt32, "volume", 3, nullptr));
		function->specifiers.AddTail(MakeSpecifier("Player", 1, nullptr));
		return function;
	};
	struct Case {
		const char* name;
		void (*change)(FunctionNode*);
		bool same;
	} cases[] = {
		{"unchanged", [](FunctionNode*) {}, true},
		{"another title", [](FunctionNode* f) { f->SetTitle("Toggle"); }, true},
		{"repeating", [](FunctionNode* f) { f->repeat = 1; }, true},
		{"another kind", [](FunctionNode* f) { f->kind = FunctionNode::kLaunch; }, false},
		{"another code", [](FunctionNode* f) { f->what = 'STOP'; }, false},
		{"a command", [](FunctionNode* f) { f->command = KvStrDup("true"); }, false},
		{"no target",
			[](FunctionNode* f) {
				delete[] f->signature;
				f->signature = nullptr;
			},
			false},
		{"another field value", [](FunctionNode* f) { f->dataFields.First()->value = 4; }, false},
		{"a second field",
			[](FunctionNode* f) {
				f->dataFields.AddTail(MakeField(AddNode::kString, "s", 0, "x"));
			},
			false},
		{"another specifier index", [](FunctionNode* f) { f->specifiers.First()->index = 2; },
			false},
		{"no specifier", [](FunctionNode* f) { f->specifiers.DeleteAll(); }, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		FunctionNode* left = base();
		FunctionNode* right = base();
		c.change(right);
		EXPECT_EQ(SameFunction(*left, *right), c.same);
		EXPECT_EQ(SameFunction(*right, *left), c.same);
		delete left;
		delete right;
	}
}

} // namespace
