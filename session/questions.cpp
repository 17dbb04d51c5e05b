/*
 * Lists a name ending in the fixed text, or merely containing it when '*' follows.
 */
#include "session/questions.h"

namespace session {

bool FileFilter::lists(std::string_view fileName) const {
    if (anythingAfter) return fileName.find(fixedText) != std::string_view::npos;
    return fileName.ends_with(fixedText);
}

}  // namespace session
