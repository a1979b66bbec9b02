#include "XvfbServer.h"

#include <cstdlib>

namespace interface_test {

XvfbServer XvfbEnvironment::sServer;

void XvfbEnvironment::SetUp()
{
	if (sServer.Start())
		setenv("DISPLAY", sServer.Display().c_str(), 1);
}

void XvfbEnvironment::TearDown()
{
	sServer.Stop();
}

namespace {

testing::Environment* const sEnvironment = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

} // namespace

} // namespace interface_test
