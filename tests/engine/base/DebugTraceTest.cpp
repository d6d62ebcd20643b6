/*
 * Captures stdout to check that chained output shares one line, which is written when its last
 * handle is destroyed; the line that kept holds open therefore comes out last.
 */
#include "utility/PxDebug.h"
#include "utility/Rect.h"

#include <gtest/gtest.h>

using namespace tarvik::utility;

TEST(DebugTrace, WritesALineWhenItsLastHandleGoes)
{
    testing::internal::CaptureStdout();
    {
        const PxDebug kept = PxDebug() << "late";
        PxDebug() << "Scale: " << Index(3, -4) << 0.5f;
        PxDebug() << makeRect(-1, -2, 5, 6);
        kept << 7;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Scale:  (3, -4) 0.5 \n"
                                                      "{(-1, -2) , (5, 6) }  \n"
                                                      "late 7 \n");
}
