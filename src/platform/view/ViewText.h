// Helpers every screen uses: the text of a view's label, set when the view
// is there (a layout without it is already reported where it is read), and
// a view's opacity group, added when it has none.
#pragma once

#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/View.h"

#include <string>

namespace tavrin {

inline void setText(View* v, const std::string& text) {
    if (v)
        v->require<Label>().setText(text);
}

// For names a player typed or a peer sent: shown as they stand.
inline void setLiteralText(View* v, const std::string& text) {
    if (v)
        v->require<Label>().setLiteralText(text);
}

inline OpacityGroup& groupOf(View& v) {
    if (auto* g = v.component<OpacityGroup>())
        return *g;
    return v.addComponent<OpacityGroup>();
}

} // namespace tavrin
