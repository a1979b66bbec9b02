// tovaris: the program. It reads no command line.
#include "TheApp.h"

int main()
{
	TheApp* app = new TheApp;
	app->Run();
	delete app;
	return 0;
}
