// bench_bridges: the volume and key bridges against a PulseAudio of the bench's own.
//   volume step: a 'BSET' {"Volume"} step sent to tovaris-volume until a pulse subscriber of
//     the bench sees the sink's new volume, beside `pactl set-sink-volume` started as a process
//     for the same step, measured the same way
//   idle: wake-ups a second (context switches of all threads) and resident memory of
//     tovaris-volume and tovaris-keys left alone
//
//   bench_bridges [--steps N] [--idle SECONDS]
#include <ChildProcess.h>

#include <Messenger.h>
#include <OS.h>
#include <Roster.h>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* kVolumeSignature = "application/x-vnd.Tovaris-BenchVolume";
const char* kKeysSignature = "application/x-vnd.Tovaris-BenchKeys";

using tovaris_test::ChildProcess;
using tovaris_test::ChildStream;

// What the bench started, stopped again when it fails half-way, and its folder.
std::vector<std::unique_ptr<ChildProcess>> sStarted;
std::string sFolder;

[[noreturn]] void Fail(const std::string& what)
{
	fprintf(stderr, "bench_bridges: %s\n", what.c_str());
	sStarted.clear();
	if (!sFolder.empty())
		std::filesystem::remove_all(sFolder);
	exit(1);
}

// Its output and errors thrown away; stopped with SIGTERM when it goes.
std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv)
{
	auto child = std::make_unique<ChildProcess>(argv,
		tovaris_test::ChildOptions{.output = ChildStream::Discard,
			.error = ChildStream::Discard,
			.stopGently = true});
	if (!child->Started())
		Fail("cannot start " + argv[0]);
	return child;
}

// Started to run until the bench ends or fails.
ChildProcess* Spawn(const std::vector<std::string>& argv)
{
	sStarted.push_back(Start(argv));
	return sStarted.back().get();
}

void Stop(ChildProcess* child)
{
	std::erase_if(sStarted,
		[&](const std::unique_ptr<ChildProcess>& started) { return started.get() == child; });
}

bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout = 10000000)
{
	for (bigtime_t until = system_time() + timeout; system_time() < until; snooze(1000)) {
		if (condition())
			return true;
	}
	return false;
}

// A client of the server that follows the default sink's volume, on a thread of its own.
class VolumeWatcher {
public:
	VolumeWatcher()
	{
		fLoop = pa_threaded_mainloop_new();
		fContext = pa_context_new(pa_threaded_mainloop_get_api(fLoop), "bench watcher");
		pa_context_set_state_callback(fContext, _State, this);
		pa_context_set_subscribe_callback(fContext, _Event, this);
		if (pa_context_connect(fContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
			Fail("the watcher cannot connect");
		pa_threaded_mainloop_start(fLoop);
		pa_threaded_mainloop_lock(fLoop);
		while (!fReady)
			pa_threaded_mainloop_wait(fLoop);
		pa_operation_unref(
			pa_context_subscribe(fContext, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr));
		pa_operation_unref(
			pa_context_get_sink_info_by_name(fContext, "@DEFAULT_SINK@", _Info, this));
		while (fVolume == PA_VOLUME_INVALID)
			pa_threaded_mainloop_wait(fLoop);
		pa_threaded_mainloop_unlock(fLoop);
	}
	~VolumeWatcher()
	{
		pa_threaded_mainloop_stop(fLoop);
		pa_context_set_state_callback(fContext, nullptr, nullptr);
		pa_context_disconnect(fContext);
		pa_context_unref(fContext);
		pa_threaded_mainloop_free(fLoop);
	}

	pa_volume_t Volume()
	{
		pa_threaded_mainloop_lock(fLoop);
		pa_volume_t volume = fVolume;
		pa_threaded_mainloop_unlock(fLoop);
		return volume;
	}

	// Waits until the volume differs from `old`; the time it was seen.
	bigtime_t WaitForChange(pa_volume_t old)
	{
		pa_threaded_mainloop_lock(fLoop);
		while (fVolume == old)
			pa_threaded_mainloop_wait(fLoop);
		bigtime_t seen = fSeen;
		pa_threaded_mainloop_unlock(fLoop);
		return seen;
	}

private:
	static void _State(pa_context* context, void* data)
	{
		auto* self = (VolumeWatcher*)data;
		pa_context_state_t state = pa_context_get_state(context);
		if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
			Fail("the watcher lost the server");
		if (state == PA_CONTEXT_READY) {
			self->fReady = true;
			pa_threaded_mainloop_signal(self->fLoop, 0);
		}
	}
	static void _Event(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
		void* data)
	{
		pa_operation_unref(pa_context_get_sink_info_by_index(context, index, _Info, data));
	}
	static void _Info(pa_context* context, const pa_sink_info* info, int eol, void* data)
	{
		auto* self = (VolumeWatcher*)data;
		if (info == nullptr)
			return;
		self->fVolume = info->volume.values[0];
		self->fSeen = system_time();
		pa_threaded_mainloop_signal(self->fLoop, 0);
	}

	pa_threaded_mainloop* fLoop;
	pa_context* fContext;
	bool fReady = false;
	pa_volume_t fVolume = PA_VOLUME_INVALID;
	bigtime_t fSeen = 0;
};

void Report(const char* what, std::vector<bigtime_t> samples)
{
	std::sort(samples.begin(), samples.end());
	auto at = [&](double fraction) {
		return samples[std::min(samples.size() - 1, (size_t)(fraction * samples.size()))] / 1000.0;
	};
	printf("%-44s median %7.3f ms  p99 %7.3f ms  max %7.3f ms  (%zu)\n", what, at(0.5), at(0.99),
		samples.back() / 1000.0, samples.size());
}

// All context switches of every thread of `pid`.
long Switches(pid_t pid)
{
	long total = 0;
	std::string tasks = "/proc/" + std::to_string(pid) + "/task";
	for (const auto& task : std::filesystem::directory_iterator(tasks)) {
		std::ifstream status(task.path() / "status");
		for (std::string line; std::getline(status, line);) {
			if (line.find("ctxt_switches:") != std::string::npos)
				total += atol(line.c_str() + line.find(':') + 1);
		}
	}
	return total;
}

long ResidentKb(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	for (std::string line; std::getline(status, line);) {
		if (line.rfind("VmRSS:", 0) == 0)
			return atol(line.c_str() + 6);
	}
	return -1;
}

void ReportIdle(const char* name, pid_t pid, int seconds)
{
	long before = Switches(pid);
	sleep(seconds);
	long after = Switches(pid);
	printf("%-44s %.2f wake-ups/s over %d s, resident %ld kB\n", name,
		(double)(after - before) / seconds, seconds, ResidentKb(pid));
}

} // namespace

int main(int argc, char** argv)
{
	int steps = 300, idleSeconds = 5;
	for (int i = 1; i + 1 < argc; i += 2) {
		if (strcmp(argv[i], "--steps") == 0)
			steps = atoi(argv[i + 1]);
		else if (strcmp(argv[i], "--idle") == 0)
			idleSeconds = atoi(argv[i + 1]);
		else
			Fail("usage: bench_bridges [--steps N] [--idle SECONDS]");
	}
	signal(SIGPIPE, SIG_IGN);
	std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();

	// A server of the bench's own, in folders of its own.
	char base[] = "/tmp/bench-bridges-XXXXXX";
	if (mkdtemp(base) == nullptr)
		Fail("no temporary folder");
	sFolder = base;
	std::string run = std::string(base) + "/run", home = std::string(base) + "/home";
	mkdir(run.c_str(), 0700);
	std::filesystem::create_directories(home + "/.config/pulse");
	std::ofstream(home + "/.config/pulse/client.conf") << "autospawn = no\n";
	setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
	setenv("HOME", home.c_str(), 1);
	ChildProcess* pulse = Spawn({"pulseaudio", "--daemonize=no", "-n", "--load=module-null-sink",
		"--load=module-native-protocol-unix", "--exit-idle-time=-1"});
	if (!WaitFor([&] { return std::filesystem::exists(run + "/pulse/native"); }))
		Fail("pulseaudio did not start");
	snooze(200000);

	ChildProcess* volume = Spawn({folder + "/tovaris-volume", kVolumeSignature});
	ChildProcess* keys = Spawn({folder + "/tovaris-keys", kKeysSignature});
	if (!WaitFor([] {
			return be_roster->IsRunning(kVolumeSignature) && be_roster->IsRunning(kKeysSignature);
		}))
		Fail("the bridges did not register");
	{
		VolumeWatcher watcher;
		Start({"pactl", "set-sink-volume", "@DEFAULT_SINK@", "50%"})->WaitForExit();
		BMessenger messenger(kVolumeSignature);
		std::vector<bigtime_t> bridge, pactl;
		for (int i = 0; i < steps; i++) {
			// Up and down in turn, so that the volume stays clear of the limits.
			int32 step = i % 2 == 0 ? 1 : -1;
			pa_volume_t old = watcher.Volume();
			BMessage message('BSET');
			message.AddInt32("data", step);
			message.AddSpecifier("Volume");
			bigtime_t start = system_time();
			if (messenger.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT) != B_OK)
				Fail("the message was not delivered");
			bridge.push_back(watcher.WaitForChange(old) - start);

			old = watcher.Volume();
			start = system_time();
			auto tool = Start(
				{"pactl", "set-sink-volume", "@DEFAULT_SINK@", step > 0 ? "+1%" : "-1%"});
			pactl.push_back(watcher.WaitForChange(old) - start);
			tool->WaitForExit();
		}
		Report("volume step, tovaris-volume message", bridge);
		Report("volume step, pactl set-sink-volume process", pactl);
	}
	// Left alone after the work above, as between key presses.
	snooze(500000);
	ReportIdle("idle tovaris-volume (connected)", volume->Pid(), idleSeconds);
	ReportIdle("idle tovaris-keys", keys->Pid(), idleSeconds);

	Stop(keys);
	Stop(volume);
	Stop(pulse);
	std::filesystem::remove_all(base);
	return 0;
}
