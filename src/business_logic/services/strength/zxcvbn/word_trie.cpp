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
    trie.m_nodes.reserve(nodes);
    trie.m_nodes.emplace_back();
    // Breadth first, so that the children of each node sit side by side, sorted by character.
    struct Pending {
        std::uint32_t node;
        std::size_t begin;
        std::size_t end;
        std::size_t depth;
    };
    std::deque<Pending> pending{{0, 0, words.size(), 0}};
    while (!pending.empty()) {
        Pending item = pending.front();
        pending.pop_front();
        // Sorted, so the word that ends here (if any) comes first in its range.
        if (item.begin < item.end && words[item.begin].text.size() == item.depth) {
            trie.m_nodes[item.node].entry = words[item.begin].entry;
            ++item.begin;
        }
        trie.m_nodes[item.node].firstChild = static_cast<std::uint32_t>(trie.m_nodes.size());
        std::size_t from = item.begin;
        while (from < item.end) {
            const char16_t character = words[from].text[item.depth];
            std::size_t to = from + 1;
            while (to < item.end && words[to].text[item.depth] == character) {
                ++to;
            }
            Node child;
            child.character = character;
            trie.m_nodes.push_back(child);
            pending.push_back({static_cast<std::uint32_t>(trie.m_nodes.size() - 1), from, to, item.depth + 1});
            ++trie.m_nodes[item.node].childCount;
            from = to;
        }
    }
    return trie;
}

std::uint32_t WordTrie::child(std::uint32_t node, char16_t character) const
{
    const Node& parent = m_nodes[node];
    const auto begin = m_nodes.begin() + parent.firstChild;
    const auto end = begin + parent.childCount;
    const auto found = std::lower_bound(begin, end, character, [](const Node& n, char16_t c) { return n.character < c; });
    if (found == end || found->character != character) {
        return kNone;
    }
    return static_cast<std::uint32_t>(found - m_nodes.begin());
}

} // namespace vornalis::zxcvbn::detail
