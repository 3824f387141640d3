// The flavours by name, for the messages of the tests that compare them.
#pragma once

#include "flavour.h"

namespace quorvel::testing {

inline const char* name_of(Flavour flavour) {
    switch (flavour) {
        case Flavour::Hl1: return "Hl1";
        case Flavour::Source: return "Source";
        case Flavour::Mixed: return "Mixed";
        case Flavour::NoTriangles: return "NoTriangles";
        case Flavour::Neither: return "Neither";
    }
    return "?";
}

}  // namespace quorvel::testing
