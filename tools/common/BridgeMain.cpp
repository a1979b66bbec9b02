#include "BridgeMain.h"

#include <cstring>

int ReadSignatureArguments(int argc, char** argv, void (*printUsage)(FILE* stream))
{
	if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
		printUsage(stdout);
		return 0;
	}
	if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
		printUsage(stderr);
		return 2;
	}
	return -1;
}

int RunRegisteredApplication(BApplication* application, const char* tool, QuitSignals& quitSignals)
{
	status_t status = application->InitCheck() != B_OK ? application->InitCheck()
													   : application->RegistrationStatus();
	if (status != B_OK) {
		fprintf(stderr, "%s: cannot register %s: %s\n", tool, application->Signature(),
			strerror_status(status));
		delete application;
		return 1;
	}
	quitSignals.Watch(application);
	application->Run();
	delete application;
	return 0;
}
