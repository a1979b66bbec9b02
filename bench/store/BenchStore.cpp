// Loading and saving a bindings file of 10 000 bindings (about 2 MB): the table read from a file
// on disk, the table encoded into a file, and the whole atomic save (temporary file, sync,
// rename). The system calls of the same work are counted with strace on tovaris-settings.
#include <BindingTable.h>
#include <File.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const int kBindings = 10000;

void FillTable(KvList<ConnectionNode>* table)
{
	for (int i = 0; i < kBindings; i++) {
		FunctionNode* function = new FunctionNode;
		function->SetTitle(("Binding " + std::to_string(i)).c_str());
		function->what = 0x504c4159;
		function->kind = FunctionNode::kSendMessage;
		function->repeat = 1;
		AddNode* field = new AddNode;
		field->SetTitle("name");
		field->SetString(("value " + std::to_string(i)).c_str());
		field->type = AddNode::kString;
		function->dataFields.AddTail(field);
		SpecifierNode* specifier = new SpecifierNode;
		specifier->SetTitle("Window");
		specifier->SetString("Main");
		function->specifiers.AddTail(specifier);

		ConnectionNode* binding = new ConnectionNode;
		for (int byte = 0; byte < ConnectionNode::kFingerPrintSize; byte++)
			binding->fingerPrint[byte] = (uint8)(i >> (8 * (byte % 4)));
		binding->function = function;
		table->AddTail(binding);
	}
}

// A fresh folder under the temporary folder, its files removed at exit.
class Folder {
public:
	Folder()
	{
		const char* base = getenv("TMPDIR");
		fPath = std::string(base != nullptr ? base : "/tmp") + "/tovaris-bench-XXXXXX";
		if (mkdtemp(fPath.data()) == nullptr) {
			perror("mkdtemp");
			abort();
		}
	}
	~Folder()
	{
		unlink(File().c_str());
		rmdir(fPath.c_str());
	}

	std::string File() const { return fPath + "/bench.zeps"; }

private:
	std::string fPath;
};

void BM_LoadBindings(benchmark::State& state)
{
	Folder folder;
	KvList<ConnectionNode> table;
	FillTable(&table);
	if (WriteSettingsFile(folder.File().c_str(), table) != B_OK)
		abort();
	for (auto _ : state) {
		BFile file(folder.File().c_str(), B_READ_ONLY);
		KvList<ConnectionNode> loaded;
		if (!LoadBindingTable(&file, &loaded) || loaded.HowMany() != kBindings)
			abort();
		benchmark::DoNotOptimize(loaded.First());
	}
	state.SetItemsProcessed(state.iterations() * kBindings);
}
BENCHMARK(BM_LoadBindings)->Unit(benchmark::kMillisecond);

// The encoding and the one write, without the sync that the disk decides.
void BM_SaveBindingTable(benchmark::State& state)
{
	Folder folder;
	KvList<ConnectionNode> table;
	FillTable(&table);
	for (auto _ : state) {
		BFile file(folder.File().c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		if (!SaveBindingTable(&file, table))
			abort();
	}
	state.SetItemsProcessed(state.iterations() * kBindings);
}
BENCHMARK(BM_SaveBindingTable)->Unit(benchmark::kMillisecond);

void BM_WriteSettingsFile(benchmark::State& state)
{
	Folder folder;
	KvList<ConnectionNode> table;
	FillTable(&table);
	for (auto _ : state) {
		if (WriteSettingsFile(folder.File().c_str(), table) != B_OK)
			abort();
	}
	state.SetItemsProcessed(state.iterations() * kBindings);
}
BENCHMARK(BM_WriteSettingsFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
