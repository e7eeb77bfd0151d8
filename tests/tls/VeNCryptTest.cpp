#include <gtest/gtest.h>

#include <vector>

#include "rfb/VeNCrypt.h"

namespace tessmirel {
namespace {

TEST(VeNCrypt, TheOfferNeverHoldsATypeThatSendsThePasswordItself) {
    for (bool password : {false, true}) {
        std::vector<VeNCryptSubtype> offer = VeNCryptOffer(password);
        ASSERT_FALSE(offer.empty());
        EXPECT_TRUE(PlanOf(offer.front()).certificate);
        for (VeNCryptSubtype subtype : offer) {
            EXPECT_NE(subtype, VeNCryptSubtype::Plain);
            EXPECT_NE(subtype, VeNCryptSubtype::TlsPlain);
            EXPECT_NE(subtype, VeNCryptSubtype::X509Plain);
            EXPECT_EQ(PlanOf(subtype).password, password);
        }
    }
    std::vector<VeNCryptSubtype> offer = VeNCryptOffer(true);
    EXPECT_EQ(EncodeVeNCryptOffer(offer),
              (std::vector<std::uint8_t>{2, 0, 0, 1, 5, 0, 0, 1, 2}));  // X509Vnc 261, TLSVnc 258
}

TEST(VeNCrypt, OnlyVersionTwoAndAnOfferedChoiceAreTaken) {
    struct VersionCase {
        std::vector<std::uint8_t> bytes;
        bool supported;
    };
    for (const VersionCase& c : {VersionCase{{0, 2}, true}, VersionCase{{0, 1}, false}, VersionCase{{1, 2}, false},
                                 VersionCase{{0}, false}, VersionCase{{}, false}, VersionCase{{0, 2, 0}, false}}) {
        EXPECT_EQ(VeNCryptVersionSupported(c.bytes), c.supported);
    }
    std::vector<VeNCryptSubtype> offer = VeNCryptOffer(false);
    struct ChoiceCase {
        std::vector<std::uint8_t> bytes;
        std::optional<VeNCryptSubtype> choice;
    };
    for (const ChoiceCase& c : {ChoiceCase{{0, 0, 1, 4}, VeNCryptSubtype::X509None},
                                ChoiceCase{{0, 0, 1, 1}, VeNCryptSubtype::TlsNone},
                                ChoiceCase{{0, 0, 1, 2}, std::nullopt},  // TLSVnc, not offered without a password
                                ChoiceCase{{0, 0, 1, 0}, std::nullopt},  // Plain
                                ChoiceCase{{0, 0, 1}, std::nullopt},
                                ChoiceCase{{0xff, 0xff, 0xff, 0xff}, std::nullopt}}) {
        EXPECT_EQ(DecodeVeNCryptChoice(c.bytes, offer), c.choice);
    }
}

}  // namespace
}  // namespace tessmirel
