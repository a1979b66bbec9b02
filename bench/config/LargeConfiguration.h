// The generated configuration that the configuration benchmarks read: tabs of 100 functions of
// every command kind, with strings, specifiers, data fields and comments, about 110 bytes a
// function.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace bench_config {

const int kFunctionsPerTab = 100;

inline std::string ConfigurationText(int tabs)
{
	std::string text = "// generated for the benchmark\n"
					   "MessageReceiver = \"application/x-vnd.Bench-Player\"\n"
					   "DefaultAutoStart = false\n"
					   "Specifiers = {\"Window\", 0}\n";
	for (int tab = 0; tab < tabs; tab++) {
		text += "\nTab Page " + std::to_string(tab) + " {\n";
		for (int i = 0; i < kFunctionsPerTab; i++) {
			std::string name = "Function " + std::to_string(tab * kFunctionsPerTab + i);
			switch (i % 4) {
				case 0:
					text += "\t" + name + " = Repeat SendMessage 'BSET' Specifier {\"Volume\"}"
						+ " {\"Window\", \"Main window\"} AddInt32 \"data\" " + std::to_string(i)
						+ " AddString \"name\" \"  a few words  \"\n";
					break;
				case 1:
					text += "\t" + name + " = SendMessage 'PLAY' AddBool \"fast\" true"
						+ " AddInt8 \"step\" 'x' MessageReceiver \"application/x-vnd.Other\"\n";
					break;
				case 2:
					text += "\t// a comment line between the functions of the tab\n\t" + name
						+ " = Execute \"notify-send \"Tovaris\" 'function number "
						+ std::to_string(i) + "'\"\n";
					break;
				default:
					text += "\t" + name + " = Launch \"application/x-vnd.Launched-Program\"  \n";
					break;
			}
		}
		text += "}\n";
	}
	return text;
}

// The tabs that make a file of at least `bytes` bytes.
inline int TabsFor(size_t bytes)
{
	size_t perTab = ConfigurationText(1).size() - ConfigurationText(0).size();
	return (int)((bytes + perTab - 1) / perTab);
}

// A fresh file under the temporary folder, removed when the object goes.
class LargeConfiguration {
public:
	explicit LargeConfiguration(int tabs)
	{
		const char* base = getenv("TMPDIR");
		fPath = std::string(base != nullptr ? base : "/tmp") + "/tovaris-bench-XXXXXX";
		int fd = mkstemp(fPath.data());
		if (fd < 0) {
			perror("mkstemp");
			abort();
		}
		std::string text = ConfigurationText(tabs);
		fSize = text.size();
		if (write(fd, text.data(), text.size()) != (ssize_t)text.size()) {
			perror("write");
			abort();
		}
		close(fd);
	}

	LargeConfiguration(const LargeConfiguration&) = delete;
	LargeConfiguration& operator=(const LargeConfiguration&) = delete;
	~LargeConfiguration() { unlink(fPath.c_str()); }

	const char* Path() const { return fPath.c_str(); }
	size_t Size() const { return fSize; }

private:
	std::string fPath;
	size_t fSize = 0;
};

} // namespace bench_config
