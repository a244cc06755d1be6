#pragma once
// Base of the browser bookmark readers.

#include "sources/bookmark_entry.h"

namespace zarvel {

class CFavorites {
public:
    virtual ~CFavorites() = default;
    // Reads one browser's bookmark store and hands each accepted bookmark to `target`.
    // With a null target it reads but hands nothing over.
    virtual bool GetFavorites(AddLinkTarget* target) { (void)target; return true; }
};

}  // namespace zarvel
