#include "interface/Variables.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pellux {

namespace {

constexpr int initialImageSize = 1024;

/// An edge in focus is taken to be about 1/362 of the picture across.
float defaultEdgeWidth(int imageSize)
{
    return static_cast<float>(
        std::clamp<double>(imageSize * std::pow(2.0, -8.5), 2, Variables::maxEdgeWidth));
}

} // namespace

void Variables::Var::markDefault()
{
    value = variable->storedValue();
    setDefault();
}

void Variables::Var::restore()
{
    variable->restoreValue(std::exchange(value, variable->storedValue()));
}

Variables::Variables()
{
    add("imageTol", imageTol);
    add("inFocusEdgeWidth", inFocusEdgeWidth);
    add("edgeContrast", edgeContrast);
    add("textureFilter", textureFilter);
    add("interpolation", interpolation);
    add("#resolution", resolution);
    add("#texture", texture);
    add("#colourBits", colourBits);
    add("#maxBits", maxBits);
    add("featureTol", featureTol);
    add("focus", focus);
    add("overlap", overlap);
    add("t%", rankFraction);
    add("b-smooth", blendSmooth);
    add("b-careful", blendCareful);
    add("b-greedy", blendGreedy);
    add("v-mdPt", outlineFilter);
    add("v-smplf", outlineSimplify);
    add("v-smth", outlineSmoothing);
    add("BlendMode", blendMode);
    add("fg sampling", foregroundSampling);
    add("bg sampling", backgroundSampling);

    setDefaults(initialImageSize);
    markDefaults();
}

void Variables::add(const char* name, VariableBase& variable)
{
    index_[name] = entries_.size();
    entries_.push_back({&variable});
    published.push_back({0, name, ""});
    variable.registry = this;
}

void Variables::setDefaults(int size)
{
    imageTol.setFraction(0.51f);
    inFocusEdgeWidth.value = defaultEdgeWidth(size);
    edgeContrast.value = 1;
    textureFilter.value = 1;
    interpolation.value = 0;
    resolution.value = 1;
    texture.value = 1;
    colourBits.value = 4;
    maxBits.value = 7;
    featureTol.value = 1.05f;
    focus.value = 0;
    overlap.value = 1;
    rankFraction.value = 1.0f / 6;
    blendSmooth.value = 5;
    blendCareful.value = 16;
    blendGreedy.value = 8;
    outlineFilter.value = 5;
    outlineSimplify.value = 0.6f;
    outlineSmoothing.value = 0.4f;
    blendMode.value = 2;
    foregroundSampling.value = 1;
    backgroundSampling.value = 1;
}

void Variables::markDefaults()
{
    for (Var& entry : entries_)
        entry.markDefault();
}

void Variables::restoreMarked()
{
    // Two passes: a derived variable must be read before its inputs are restored.
    for (Var& entry : entries_)
        entry.setDefault();
    for (Var& entry : entries_)
        entry.restore();
}

void Variables::refresh()
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Var& entry = entries_[i];
        entry.text = entry.variable->text() + (entry.variable->isChanged() ? "*" : "");
        published[i].text = entry.text.c_str();
        published[i].value = clampFraction(entry.variable->fraction());
    }
}

std::size_t Variables::indexOf(std::string_view name) const
{
    const auto found = index_.find(name);
    if (found == index_.end())
        throw VariableNotFound();
    return found->second;
}

} // namespace pellux
