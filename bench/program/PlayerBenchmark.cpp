// bench_program_player [PRESSES] [--bridge-key-only]: the whole program under an Xvfb of its own,
// on a stand-in for a kernel lirc device, with mpv (and mpv-mpris) as the player on a private
// session bus. Two keys are taught: the shipped "Play or pause" (SendMessage 'PLPS' to
// tovaris-mpris, started by auto-launch) and the shell version (Execute "playerctl play-pause").
// Times from the write of the key's record to the player's method call crossing the bus
// (dbus-monitor's stamp) and to mpv's PlaybackStatus signal once it has acted, and the CPU one key
// costs the program (and the bridge), and for the bridge's key thread by thread; then what each
// bridge costs while idle (wake-ups a second, resident memory). --bridge-key-only presses the first
// key alone, for profiling the program and the bridge.
#include "ProgramBench.h"

#include "MpvPlayer.h"

#include <systemd/sd-bus.h>

namespace {

using namespace program_bench;

const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// A connection to the bus at `address`, or null.
sd_bus* Connect(const std::string& address)
{
	sd_bus* bus = nullptr;
	if (sd_bus_new(&bus) < 0)
		return nullptr;
	if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0
		|| sd_bus_start(bus) < 0) {
		sd_bus_unref(bus);
		return nullptr;
	}
	return bus;
}

// A private session bus, without service files.
struct PrivateBus {
	Child daemon;
	std::string address;

	explicit PrivateBus(const std::string& folder)
	{
		address = "unix:path=" + folder + "/bus";
		std::string config = folder + "/session.conf";
		std::ofstream(config) << "<busconfig><type>session</type><listen>" << address
							  << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
								 "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
								 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
								 "</busconfig>\n";
		daemon = Start({"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile"}, {},
			false);
		if (!WaitFor([&] {
				sd_bus* bus = Connect(address);
				if (bus != nullptr)
					sd_bus_unref(bus);
				return bus != nullptr;
			}))
			address.clear();
	}
};

// Sees the player's method calls cross the bus, through dbus-monitor, which stamps each one with
// the wall clock as it receives it; and the player's PlaybackStatus signals, once it has acted.
class PlayerWatch {
public:
	explicit PlayerWatch(const std::string& address)
	{
		fMonitor = Start({"dbus-monitor", "--address", address, "--profile",
							 "type='method_call',interface='org.mpris.MediaPlayer2.Player'"},
			{}, true);
		fBus = Connect(address);
		fReady = fMonitor->Started() && fBus != nullptr
			&& sd_bus_match_signal(fBus, nullptr, nullptr, "/org/mpris/MediaPlayer2",
				   "org.freedesktop.DBus.Properties", "PropertiesChanged", _Signal, this)
				>= 0
			// Its header comes once it monitors.
			&& !ReadLine(*fMonitor, 10000).empty();
		fOffset = MonotonicNs(CLOCK_REALTIME) - MonotonicNs();
	}
	~PlayerWatch()
	{
		fMonitor.reset();
		if (fBus != nullptr)
			sd_bus_unref(fBus);
	}

	bool Ready() const { return fReady; }
	void Forget()
	{
		Pump(0);
		fCallAt = fSignalAt = -1;
	}
	// True once both a method call and a status signal came, false after `timeoutMs`.
	bool Wait(int timeoutMs = 30000)
	{
		int64_t deadline = MonotonicNs() + (int64_t)timeoutMs * 1000000;
		while ((fCallAt < 0 || fSignalAt < 0) && MonotonicNs() < deadline)
			Pump(1000);
		return fCallAt >= 0 && fSignalAt >= 0;
	}
	int64_t CallAt() const { return fCallAt; }
	int64_t SignalAt() const { return fSignalAt; }

private:
	void Pump(int timeoutMs)
	{
		pollfd entries[2] = {{sd_bus_get_fd(fBus), (short)sd_bus_get_events(fBus), 0},
			{fMonitor->OutputDescriptor(), POLLIN, 0}};
		poll(entries, 2, timeoutMs);
		fNow = MonotonicNs();
		while (sd_bus_process(fBus, nullptr) > 0) {
		}
		for (std::string line; fMonitor->ReadOutputLine(&line, std::chrono::milliseconds(0));) {
			// "mc", the seconds and microseconds of the wall clock, then the call's fields.
			if (line.rfind("mc\t", 0) != 0 || fCallAt >= 0)
				continue;
			char* rest = nullptr;
			long long seconds = strtoll(line.c_str() + 3, &rest, 10);
			long long micros = *rest == '.' ? strtoll(rest + 1, nullptr, 10) : 0;
			fCallAt = (seconds * 1000000 + micros) * 1000 - fOffset;
		}
	}
	static int _Signal(sd_bus_message* message, void* data, sd_bus_error*)
	{
		PlayerWatch* watch = (PlayerWatch*)data;
		const char* interface = nullptr;
		if (sd_bus_message_read(message, "s", &interface) < 0
			|| strcmp(interface, kPlayerInterface) != 0
			|| sd_bus_message_enter_container(message, 'a', "{sv}") <= 0)
			return 0;
		while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
			const char* name = nullptr;
			sd_bus_message_read(message, "s", &name);
			if (strcmp(name, "PlaybackStatus") == 0 && watch->fSignalAt < 0)
				watch->fSignalAt = watch->fNow;
			sd_bus_message_skip(message, "v");
			sd_bus_message_exit_container(message);
		}
		return 0;
	}

	Child fMonitor;
	sd_bus* fBus = nullptr;
	bool fReady = false;
	int64_t fOffset = 0;
	int64_t fNow = 0;
	int64_t fCallAt = -1;
	int64_t fSignalAt = -1;
};

// The process id of the program named `comm` on the bus, or -1.
pid_t ProcessOnBus(const std::string& address, const std::string& comm)
{
	sd_bus* bus = Connect(address);
	if (bus == nullptr)
		return -1;
	pid_t found = -1;
	char** names = nullptr;
	if (sd_bus_list_names(bus, &names, nullptr) >= 0) {
		for (char** name = names; *name != nullptr; name++) {
			sd_bus_creds* creds = nullptr;
			pid_t pid = -1;
			if (**name == ':' && sd_bus_get_name_creds(bus, *name, SD_BUS_CREDS_PID, &creds) >= 0) {
				sd_bus_creds_get_pid(creds, &pid);
				sd_bus_creds_unref(creds);
				if (pid > 0 && ReadText("/proc/" + std::to_string(pid) + "/comm") == comm + "\n")
					found = pid;
			}
			free(*name);
		}
		free(names);
	}
	sd_bus_unref(bus);
	return found;
}

// Context switches of every thread of `pid`: each one a wake-up.
long Switches(pid_t pid)
{
	long total = 0;
	std::string tasks = "/proc/" + std::to_string(pid) + "/task";
	for (const auto& entry : std::filesystem::directory_iterator(tasks)) {
		std::istringstream status(ReadText(entry.path().string() + "/status"));
		for (std::string line; std::getline(status, line);) {
			if (line.rfind("voluntary_ctxt_switches:", 0) == 0
				|| line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
				total += strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
		}
	}
	return total;
}

long ResidentKb(pid_t pid)
{
	std::string status = ReadText("/proc/" + std::to_string(pid) + "/status");
	size_t at = status.find("VmRSS:");
	return at == std::string::npos ? -1 : strtol(status.c_str() + at + 6, nullptr, 10);
}

void ReportIdle(const char* name, pid_t pid, int seconds)
{
	long before = Switches(pid);
	std::this_thread::sleep_for(std::chrono::seconds(seconds));
	long after = Switches(pid);
	printf("%-14s idle: %.2f wake-ups a second over %d s, %ld kB resident\n", name,
		(after - before) / (double)seconds, seconds, ResidentKb(pid));
}

} // namespace

int main(int argc, char** argv)
{
	int presses = 60;
	// The shell key's child makes a profile of the program's threads hard to read.
	int keys = 2;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--bridge-key-only") == 0)
			keys = 1;
		else
			presses = std::max(1, atoi(argv[i]));
	}
	Bench bench;
	KernelInput device(bench.folder + "/lirc0");
	PrivateBus bus(bench.folder);
	std::vector<std::string> mpvCommand = tovaris_test::MpvCommand(bench.folder);
	if (bus.address.empty() || mpvCommand.empty()
		|| tovaris_test::FindInPath("playerctl").empty()) {
		fprintf(stderr, "bench_program_player: needs dbus-daemon, mpv, mpv-mpris and playerctl\n");
		return 1;
	}
	std::vector<std::string> env = {"DBUS_SESSION_BUS_ADDRESS=" + bus.address,
		"XDG_DATA_HOME=" + bench.folder + "/data", "XDG_DATA_DIRS=" + bench.folder + "/none"};
	std::filesystem::create_directories(bench.folder + "/data/applications");
	std::ofstream(bench.folder + "/data/applications/tovaris-mpris.desktop")
		<< "[Desktop Entry]\nType=Application\nName=Bridge\nExec=" << Beside("tovaris-mpris")
		<< "\nNoDisplay=true\nMimeType=application/x-vnd.Tovaris-MPRIS;\n";
	Child mpv = Start(mpvCommand, env, false);
	PlayerWatch watch(bus.address);
	if (!watch.Ready()) {
		fprintf(stderr, "bench_program_player: cannot watch the bus\n");
		return 1;
	}
	std::string configuration = "MessageReceiver = \"application/x-vnd.Tovaris-MPRIS\"\n"
								"Tab Keys {\n"
								"\tPlay or pause = SendMessage 'PLPS'\n"
								"\tShell = Execute \"playerctl play-pause\"\n"
								"}\n";
	if (!bench.StartProgram(device, configuration, env) || !bench.Teach(device, true)) {
		fprintf(stderr, "bench_program_player: the program could not be set up\n");
		return 1;
	}

	std::vector<double> calls[2], signals[2], cpu[2];
	// The bridge key's wake-ups and CPU, thread by thread.
	ThreadKeys programUse, bridgeUse;
	pid_t mpris = -1;
	// The CPU one key costs: the program's threads and, for the bridge's key, the bridge's; the
	// shell key's child (playerctl) is not counted.
	auto keyCpuNs = [&](int key) {
		return CpuNs(bench.program->Pid()) + (key == 0 && mpris > 0 ? CpuNs(mpris) : 0);
	};
	srand(1);
	// The first round starts the bridge and warms both paths; it is not counted. A press comes
	// at any moment, as a user's would.
	for (int i = -1; i < presses; i++) {
		for (int key = 0; key < keys; key++) {
			std::this_thread::sleep_for(std::chrono::microseconds(rand() % 50000));
			watch.Forget();
			int64_t cpuBefore = i >= 0 ? keyCpuNs(key) : 0;
			ThreadUses programBefore, bridgeBefore;
			if (i >= 0 && key == 0) {
				programBefore = ThreadUsesOf(bench.program->Pid());
				bridgeBefore = ThreadUsesOf(mpris);
			}
			int64_t written = device.Press(key);
			if (written < 0 || !watch.Wait() || !bench.Status("No key is pressed")) {
				fprintf(stderr,
					"bench_program_player: press %d of key %d did not reach the player\n", i, key);
				return 1;
			}
			std::vector<pid_t> busy = {bench.program->Pid()};
			if (key == 0 && mpris > 0)
				busy.push_back(mpris);
			WaitUntilAsleep(busy);
			if (i < 0) {
				// The warming round started the bridge by auto-launch.
				if (key == 0)
					mpris = ProcessOnBus(bus.address, "tovaris-mpris");
				continue;
			}
			cpu[key].push_back((keyCpuNs(key) - cpuBefore) / 1e6);
			if (key == 0) {
				AddThreadUses(programBefore, ThreadUsesOf(bench.program->Pid()), &programUse);
				AddThreadUses(bridgeBefore, ThreadUsesOf(mpris), &bridgeUse);
			}
			calls[key].push_back((watch.CallAt() - written) / 1e6);
			signals[key].push_back((watch.SignalAt() - written) / 1e6);
		}
	}
	printf("kernel lirc device, mpv over MPRIS on a private session bus\n");
	printf("%-34s %6s %9s %9s %9s %9s\n", "key to", "n", "min ms", "median ms", "p99 ms", "max ms");
	Report("bridge: the method call", calls[0]);
	Report("playerctl: the method call", calls[1]);
	Report("bridge: mpv's status signal", signals[0]);
	Report("playerctl: mpv's status signal", signals[1]);
	printf("%-34s %6s %9s %9s %9s %9s\n", "CPU of one key", "n", "min ms", "median ms", "p99 ms",
		"max ms");
	Report("program and bridge", cpu[0]);
	Report("program, playerctl not counted", cpu[1]);
	printf("the bridge's key by thread   wake-ups: median (mean)   us CPU: median (mean)\n");
	ReportThreadUses("tovaris", programUse);
	ReportThreadUses("tovaris-mpris", bridgeUse);
	fflush(stdout);

	if (mpris <= 0)
		mpris = ProcessOnBus(bus.address, "tovaris-mpris");
	// tovaris-dbus opens a bus only for a call: it is ready once its socket is there.
	std::string sockets = bench.folder + "/run/tovaris";
	auto count = [&] {
		std::error_code ignored;
		auto entries = std::filesystem::directory_iterator(sockets, ignored);
		return std::distance(begin(entries), end(entries));
	};
	auto before = count();
	std::vector<std::string> dbusEnv = bench.Environment();
	dbusEnv.insert(dbusEnv.end(), env.begin(), env.end());
	Child dbus = Start({Beside("tovaris-dbus")}, dbusEnv, false);
	if (!WaitFor([&] { return count() > before; })) {
		fprintf(stderr, "bench_program_player: tovaris-dbus did not start\n");
		return 1;
	}
	if (mpris > 0)
		ReportIdle("tovaris-mpris", mpris, 10);
	ReportIdle("tovaris-dbus", dbus->Pid(), 10);
	dbus.reset();
	if (mpris > 0)
		kill(mpris, SIGTERM);
	mpv.reset();
	return 0;
}
