// tovaris-dbus: any D-Bus method call, for configurations that send it messages.
#include "DBusBridge.h"

#include <BridgeMain.h>

namespace {

const char* kUsage =
	"Usage: tovaris-dbus\n"
	"Registers application/x-vnd.Tovaris-DBus and turns each scripting message 'CALL' into a\n"
	"D-Bus method call. Its String fields \"bus\" (session or system), \"service\", \"path\",\n"
	"\"interface\" and \"method\" name the call; its further fields, in their order, are the\n"
	"call's arguments (Bool, String, Int8, Int16, Int32 as b, s, y, n, i), and a String\n"
	"\"signature\" may give their D-Bus types instead (such as \"u\" or \"t\").\n"
	"The reply's first value, or the D-Bus error, is the message's reply.\n"
	"See tovaris-dbus(1).\n";

} // namespace

int main(int argc, char** argv)
{
	return RunBridge(argc, argv, kUsage, BridgeArguments::kNone,
		[](const char*) { return new DBusBridge(); });
}
