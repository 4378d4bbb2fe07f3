#pragma once
// A compact prefix tree of the estimator's words: walking it along a password finds every word
// that starts at a position, without looking up each substring.
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace vornalis::zxcvbn::detail {

class WordTrie {
public:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

    // Words with the index of their entry (whatever the caller keeps per word); one entry per
    // distinct word. The texts are read while the trie is built, not kept.
    struct Word {
        std::u16string_view text;
        std::uint32_t entry;
    };
    static WordTrie build(std::vector<Word> words);

    std::uint32_t root() const { return 0; }
    // The node after `character`, or kNone.
    std::uint32_t child(std::uint32_t node, char16_t character) const;
    // The entry of the word that ends at this node, or kNone.
    std::uint32_t entry(std::uint32_t node) const { return m_entries[node]; }
    std::size_t nodeCount() const { return m_characters.size(); }

private:
    // Node by node, breadth first, so that the children of a node sit side by side, sorted by
    // character, right after those of the node before: the character that leads to each node, the
    // node's first child (its children end where the next node's begin; one more at the end for
    // the last node), and the entry of the word that ends there. Ten bytes a node.
    std::vector<char16_t> m_characters;
    std::vector<std::uint32_t> m_firstChildren;
    std::vector<std::uint32_t> m_entries;
};

} // namespace vornalis::zxcvbn::detail
