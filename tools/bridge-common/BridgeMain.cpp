#include "BridgeMain.h"

#include "BridgeApplication.h"

#include <cstdio>
#include <cstring>

int RunRegisteredApplication(BApplication* application, const char* program,
	QuitSignals& quitSignals, const std::function<status_t()>& connect)
{
	if (quitSignals.Error() != 0) {
		fprintf(stderr, "%s: signalfd: %s\n", program, strerror(quitSignals.Error()));
		delete application;
		return 1;
	}
	status_t status = application->InitCheck() != B_OK ? application->InitCheck()
													   : application->RegistrationStatus();
	if (status != B_OK) {
		fprintf(stderr, "%s: cannot register %s: %s\n", program, application->Signature(),
			strerror_status(status));
		delete application;
		return 1;
	}
	if (connect && connect() != B_OK) {
		delete application;
		return 1;
	}
	quitSignals.Watch(application);
	application->Run();
	delete application;
	return 0;
}

int RunBridge(int argc, char** argv, const char* usage, BridgeArguments arguments,
	const std::function<BridgeApplication*(const char* signature)>& make)
{
	if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
		fputs(usage, stdout);
		return 0;
	}
	bool signatureGiven = argc == 2 && argv[1][0] != '-';
	if (argc > 1 && !(arguments == BridgeArguments::kOptionalSignature && signatureGiven)) {
		fputs(usage, stderr);
		return 2;
	}

	// Made before the application, whose threads must not take the signals.
	QuitSignals quitSignals;
	BridgeApplication* bridge = make(argc == 2 ? argv[1] : nullptr);
	return RunRegisteredApplication(bridge, bridge->Program(), quitSignals,
		[bridge] { return bridge->Connect(); });
}
