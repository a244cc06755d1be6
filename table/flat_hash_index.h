#pragma once
// An open-addressing map from well-mixed 64-bit hashes to small values, for the results
// table's lookup indexes: one flat array, no allocation per entry, so that 100,000 rows cost
// a few megabytes and a lookup touches one or two cache lines.
//
// The key 0 marks an empty slot, so a key of 0 is stored as 1: the two share an entry. That is
// harmless for an index of hash chains, whose users compare the real keys anyway.

#include <cstdint>
#include <utility>
#include <vector>

namespace zarvel {

template <typename Value>
class FlatHashIndex {
public:
    [[nodiscard]] Value* Find(std::uint64_t key) noexcept
    {
        if (m_slots.empty())
            return nullptr;
        key = StoredKey(key);
        for (size_t i = Home(key);; i = Next(i)) {
            if (m_slots[i].key == key)
                return &m_slots[i].value;
            if (m_slots[i].key == 0)
                return nullptr;
        }
    }
    [[nodiscard]] const Value* Find(std::uint64_t key) const noexcept
    {
        return const_cast<FlatHashIndex*>(this)->Find(key);
    }

    // The value of `key`, default-made when it is new. The reference stays valid until the
    // next FindOrInsert or Erase.
    Value& FindOrInsert(std::uint64_t key)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            Grow();
        key = StoredKey(key);
        size_t i = Home(key);
        for (; m_slots[i].key != 0; i = Next(i))
            if (m_slots[i].key == key)
                return m_slots[i].value;
        m_slots[i].key = key;
        m_slots[i].value = Value{};
        ++m_size;
        return m_slots[i].value;
    }

    void Erase(std::uint64_t key) noexcept
    {
        if (m_slots.empty())
            return;
        key = StoredKey(key);
        size_t hole = Home(key);
        while (m_slots[hole].key != key) {
            if (m_slots[hole].key == 0)
                return;
            hole = Next(hole);
        }
        // Backward-shift deletion: move later entries of the probe run into the hole when
        // their home slot allows it, so that no tombstones are needed.
        for (size_t j = Next(hole); m_slots[j].key != 0; j = Next(j)) {
            const size_t home = Home(m_slots[j].key);
            const bool homeInGap = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (homeInGap)
                continue;
            m_slots[hole] = std::move(m_slots[j]);
            hole = j;
        }
        m_slots[hole].key = 0;
        m_slots[hole].value = Value{};
        --m_size;
    }

    void Clear() noexcept
    {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_size = 0;
    }

    [[nodiscard]] size_t Size() const noexcept { return m_size; }

private:
    struct Slot {
        std::uint64_t key = 0;
        Value value{};
    };

    static std::uint64_t StoredKey(std::uint64_t key) noexcept { return key == 0 ? 1 : key; }
    size_t Home(std::uint64_t key) const noexcept { return static_cast<size_t>(key) & (m_slots.size() - 1); }
    size_t Next(size_t i) const noexcept { return (i + 1) & (m_slots.size() - 1); }

    void Grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        for (Slot& slot : old) {
            if (slot.key == 0)
                continue;
            size_t i = Home(slot.key);
            while (m_slots[i].key != 0)
                i = Next(i);
            m_slots[i] = std::move(slot);
        }
    }

    std::vector<Slot> m_slots;  // size is a power of two, at most half full
    size_t m_size = 0;
};

}  // namespace zarvel
