// Recording a viewer's update requests for the requested update mode.
#include <gtest/gtest.h>

#include "rfb/UpdateRequests.h"

namespace tessmirel {
namespace {

TEST(UpdateRequestsTest, RegionsAreBoundedToTheScreenAndEmptyOnesIgnored) {
    UpdateRequests requests;
    requests.Record(true, 200, 300, 100, 100, 240, 320);  // runs off the screen
    requests.Record(false, 500, 10, 20, 20, 240, 320);    // starts beyond it: empty
    requests.Record(false, 0, 0, 0, 10, 240, 320);        // no width
    PendingRequests taken = requests.Take();
    EXPECT_EQ(taken.incremental, (ScreenRect{200, 300, 40, 20}));
    EXPECT_TRUE(taken.full.Empty());
    EXPECT_FALSE(requests.Take().Any());
}

TEST(UpdateRequestsTest, SeveralRequestsAreAnsweredByTheUnionOfTheirRegions) {
    UpdateRequests requests;
    requests.Record(true, 0, 0, 10, 10, 240, 320);
    requests.Record(true, 100, 50, 10, 10, 240, 320);
    requests.Record(false, 5, 5, 5, 5, 240, 320);
    PendingRequests taken = requests.Take();
    EXPECT_EQ(taken.incremental, (ScreenRect{0, 0, 110, 60}));
    EXPECT_EQ(taken.full, (ScreenRect{5, 5, 5, 5}));
    // Put back after a pass with nothing to send, together with what came meanwhile.
    requests.Record(true, 200, 0, 40, 10, 240, 320);
    requests.PutBack(taken);
    EXPECT_EQ(requests.Take().incremental, (ScreenRect{0, 0, 240, 60}));
}

}  // namespace
}  // namespace tessmirel
