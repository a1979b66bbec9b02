// The texts of status codes: each code a program reports has words of its own.
#include <Errors.h>
#include <SupportDefs.h>

#include <gtest/gtest.h>

namespace {

TEST(StrerrorStatus, NamedCodes_HaveTheirOwnText)
{
	struct Case {
		status_t status;
		const char* text;
	};
	const Case cases[] = {
		{B_ALREADY_RUNNING, "Application already running"},
		{B_LAUNCH_FAILED, "Launching application failed"},
		{B_PERMISSION_DENIED, "Permission denied"},
		{B_OK, "No error"},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.status);
		EXPECT_STREQ(strerror_status(test.status), test.text);
	}
	EXPECT_STREQ(strerror_status(B_APP_ERROR_BASE + 0x7ff), "Unknown error");
}

} // namespace
