/*
 * Dispatches the words of a stream to handlers registered by key. Add has to fill the list before
 * Read; Read then works through the stream and marks the keys it meets, and Seen looks up those
 * marks.
 */
#include "simulation/ParamWordBlock.h"

#include <limits>

#include "foundation/StrFunc.h"

void ParamWordBlock::Add(const std::string& key, Take take, bool required, Handler handler)
{
    _keys.push_back(Key{key, take, required, std::move(handler)});
}

bool ParamWordBlock::Seen(const std::string& key) const
{
    for (const Key& k : _keys)
        if (k.name == key) return k.seen;
    return false;
}

bool ParamWordBlock::Read(std::istream& in)
{
    long open = 0;
    for (const Key& k : _keys)
        if (k.required && !k.seen) ++open;
    // With no required key open, not a single word is taken from the stream.
    if (open == 0) return true;

    std::string word;
    std::vector<std::string> values;
    std::string line;
    while (in >> word) {
        if (word[0] == '#') {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        StrFunc::to_upper(word);
        Key* key = nullptr;
        for (Key& k : _keys)
            if (k.name == word) {
                key = &k;
                break;
            }
        if (!key) continue;

        values.clear();
        line.clear();
        if (key->take == Take::RestOfLine) {
            std::getline(in, line);
            StrFunc::split_string(line, values);
        } else if (key->take == Take::NextWord) {
            std::string next;
            if (in >> next) values.push_back(next);
        }
        key->handler(values, line);
        // Only the first reading of a required key lowers open, so a repeat cannot end the block
        // early. The mark is set before returning so that Seen also answers for this last key.
        if (key->required && !key->seen && --open == 0) {
            key->seen = true;
            return true;
        }
        key->seen = true;
    }
    return false;
}
