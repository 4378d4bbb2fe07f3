#include "business_logic/services/strength/zxcvbn/word_trie.h"

#include <algorithm>
#include <deque>

namespace vornalis::zxcvbn::detail {

WordTrie WordTrie::build(std::vector<Word> words)
{
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.text < b.text; });
    // One node per distinct prefix, the empty one included: the nodes are taken at once, so that
    // a trie of a hundred thousand words is not copied each time its array fills up.
    std::size_t nodes = 1;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::u16string_view text = words[i].text;
        std::size_t shared = 0;
        if (i > 0) {
            const std::u16string_view previous = words[i - 1].text;
            while (shared < text.size() && shared < previous.size() && text[shared] == previous[shared]) {
                ++shared;
            }
        }
        nodes += text.size() - shared;
    }
    WordTrie trie;
    trie.m_characters.reserve(nodes);
    trie.m_entries.reserve(nodes);
    trie.m_firstChildren.reserve(nodes + 1);
    trie.m_characters.push_back(0);
    trie.m_entries.push_back(kNone);
    // Breadth first: the nodes are taken in the order they were made, so each node's children are
    // made after those of the nodes before it.
    struct Pending {
        std::size_t begin;
        std::size_t end;
        std::size_t depth;
    };
    std::deque<Pending> pending{{0, words.size(), 0}};
    for (std::uint32_t node = 0; !pending.empty(); ++node) {
        Pending item = pending.front();
        pending.pop_front();
        // Sorted, so the word that ends here (if any) comes first in its range.
        if (item.begin < item.end && words[item.begin].text.size() == item.depth) {
            trie.m_entries[node] = words[item.begin].entry;
            ++item.begin;
        }
        trie.m_firstChildren.push_back(static_cast<std::uint32_t>(trie.m_characters.size()));
        std::size_t from = item.begin;
        while (from < item.end) {
            const char16_t character = words[from].text[item.depth];
            std::size_t to = from + 1;
            while (to < item.end && words[to].text[item.depth] == character) {
                ++to;
            }
            trie.m_characters.push_back(character);
            trie.m_entries.push_back(kNone);
            pending.push_back({from, to, item.depth + 1});
            from = to;
        }
    }
    trie.m_firstChildren.push_back(static_cast<std::uint32_t>(trie.m_characters.size()));
    return trie;
}

std::uint32_t WordTrie::child(std::uint32_t node, char16_t character) const
{
    const auto begin = m_characters.begin() + m_firstChildren[node];
    const auto end = m_characters.begin() + m_firstChildren[node + 1];
    const auto found = std::lower_bound(begin, end, character);
    if (found == end || *found != character) {
        return kNone;
    }
    return static_cast<std::uint32_t>(found - m_characters.begin());
}

} // namespace vornalis::zxcvbn::detail
