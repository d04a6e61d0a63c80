/*
 * Has realpath follow the links into a PATH_MAX buffer, the size that call needs for its answer.
 */
#include "catalogue/real_path.h"

#include <climits>
#include <cstdlib>

namespace brelvana
{

juce::String realPath (const juce::File& file)
{
    char resolved[PATH_MAX];

    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return file.getFullPathName();

    return juce::String::fromUTF8 (resolved);
}

} // namespace brelvana
