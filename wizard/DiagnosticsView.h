#pragma once

#include <juce_core/juce_core.h>

/** The system report at the top of the "Setup Log" window. */
juce::String getSystemInfo (const juce::String& separator);
