// The whole `tovaris-config check` command on a generated configuration of about 10 MB, beside a
// plain split of the same bytes into lines: the median wall time of each, as throughput, and the
// peak memory (max RSS) of each process against the file's size.
//   measure_config_command [--megabytes N] [--runs N] [--tool PATH]
//   measure_config_command --split FILE     the plain split, run as a process of its own
#include "LargeConfiguration.h"

#include <ChildProcess.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
	double seconds = 0;
	long maxRssKilobytes = 0;
};

double Now()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return now.tv_sec + now.tv_nsec / 1e9;
}

// Reads the file through one 64 KB buffer and counts its lines, which is the least any line
// reader has to do.
int Split(const char* path)
{
	int fd = open(path, O_RDONLY);
	if (fd < 0) {
		perror(path);
		return 1;
	}
	static char buffer[65536];
	long lines = 0;
	ssize_t count;
	while ((count = read(fd, buffer, sizeof(buffer))) > 0) {
		const char* end = buffer + count;
		for (const char* p = buffer; (p = (const char*)memchr(p, '\n', end - p)) != nullptr; p++)
			lines++;
	}
	close(fd);
	printf("%ld lines\n", lines);
	return 0;
}

// One run of `argv` with its standard output thrown away.
Run RunChild(const std::vector<std::string>& argv)
{
	double start = Now();
	tovaris_test::ChildProcess child(argv,
		{.output = tovaris_test::ChildStream::Discard,
			.error = tovaris_test::ChildStream::Inherit});
	if (!child.Started()) {
		perror("fork");
		exit(1);
	}
	if (child.WaitForExit(std::chrono::minutes(10)) != 0) {
		fprintf(stderr, "%s failed\n", argv[0].c_str());
		exit(1);
	}
	Run run;
	run.seconds = Now() - start;
	run.maxRssKilobytes = child.Usage().ru_maxrss;
	return run;
}

template <class T>
T Median(std::vector<T> values)
{
	std::sort(values.begin(), values.end());
	return values[values.size() / 2];
}

void Measure(const char* name, const std::vector<std::string>& argv, int runs, size_t fileBytes)
{
	std::vector<double> seconds;
	std::vector<long> rss;
	for (int i = 0; i < runs; i++) {
		Run run = RunChild(argv);
		seconds.push_back(run.seconds);
		rss.push_back(run.maxRssKilobytes);
	}
	double medianSeconds = Median(seconds);
	long medianRss = Median(rss);
	printf("%-26s %8.1f ms %8.1f MB/s   max RSS %7ld KB = %.2f x the file\n", name,
		medianSeconds * 1e3, fileBytes / medianSeconds / 1e6, medianRss,
		medianRss * 1024.0 / fileBytes);
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 3 && strcmp(argv[1], "--split") == 0)
		return Split(argv[2]);

	double megabytes = 10;
	int runs = 11;
	std::string tool = TOVARIS_CONFIG_TOOL;
	for (int i = 1; i + 1 < argc; i += 2) {
		if (strcmp(argv[i], "--megabytes") == 0)
			megabytes = atof(argv[i + 1]);
		else if (strcmp(argv[i], "--runs") == 0)
			runs = std::max(1, atoi(argv[i + 1]));
		else if (strcmp(argv[i], "--tool") == 0)
			tool = argv[i + 1];
	}

	bench_config::LargeConfiguration file(bench_config::TabsFor((size_t)(megabytes * 1e6)));
	printf("%s: %zu bytes, %d runs each, medians\n", file.Path(), file.Size(), runs);
	// /proc/self/exe, executed by the child, runs this same program.
	Measure("plain split into lines", {"/proc/self/exe", "--split", file.Path()}, runs,
		file.Size());
	Measure("tovaris-config check", {tool, "check", file.Path()}, runs, file.Size());
	return 0;
}
