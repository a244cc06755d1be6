/*
 * Maps each kind of store, in the fix's own terms and in the registry's, to the one object that
 * works on it. Both stores are constants that live as long as the program, so callers may keep the
 * pointers and references handed out here. A lookup finds a kind only through its row in
 * kFixStoreRows.
 */
#include "fix/fix_store.h"

#include "fix/chromium_fix_store.h"
#include "fix/firefox_fix_store.h"
#include "platform/whole_file.h"

namespace zarvel {

namespace {

const FirefoxFixStore kFirefox;
const ChromiumFixStore kChromium;

// The fix-store column of the bookmark store registry.
struct FixStoreRow {
    BookmarkStoreKind storeKind;
    FixStoreKind kind;
    const FixStore* store;
};

const FixStoreRow kFixStoreRows[] = {
    {BookmarkStoreKind::Firefox, FixStoreKind::Firefox, &kFirefox},
    {BookmarkStoreKind::ChromiumFamily, FixStoreKind::Chromium, &kChromium},
};

}  // namespace

const FixStore& FixStoreOf(FixStoreKind kind)
{
    for (const FixStoreRow& row : kFixStoreRows)
        if (row.kind == kind)
            return *row.store;
    return kChromium;
}

const FixStore* FixStoreOfBookmarkStore(BookmarkStoreKind kind)
{
    for (const FixStoreRow& row : kFixStoreRows)
        if (row.storeKind == kind)
            return row.store;
    return nullptr;
}

const std::vector<const FixStore*>& FixStores()
{
    // Built on the first call and kept, in the order of kBookmarkStores; a row whose kind has no
    // fix store is passed over.
    static const std::vector<const FixStore*> stores = [] {
        std::vector<const FixStore*> all;
        for (const BookmarkStore& row : kBookmarkStores)
            if (const FixStore* store = FixStoreOfBookmarkStore(row.kind))
                all.push_back(store);
        return all;
    }();
    return stores;
}

bool FileHoldsText(const std::filesystem::path& path, std::string_view needle)
{
    const std::optional<std::string> text = ReadWholeFile(path, std::size_t{8} << 20);
    return text && text->find(needle) != std::string::npos;
}

}  // namespace zarvel
