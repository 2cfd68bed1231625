#pragma once

#include "platform/Platform.h"

/** Windows' answers about the machine (IsWow64Process2, IsWow64Process) to this process, for as long as it lives. */
struct WowAnswersStandIn final
{
    explicit WowAnswersStandIn (platform::WowAnswers answers) { platform::setWowAnswersOverrideForTests (answers); }
    ~WowAnswersStandIn() { platform::setWowAnswersOverrideForTests (std::nullopt); }

    /** What ARM64 Windows answers to a 32-bit x86 program: IsWow64Process says FALSE there. */
    static constexpr platform::WowAnswers arm64Windows { true, platform::machine::x86, platform::machine::arm64, false };

    JUCE_DECLARE_NON_COPYABLE (WowAnswersStandIn)
};
