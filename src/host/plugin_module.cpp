#include "host/plugin_module.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>

namespace brelvana
{

namespace
{
    // Steinberg::Vst::IComponent's interface identifier, spelled out so that no SDK source needs
    // to be compiled in.
    const Steinberg::TUID componentInterface = INLINE_UID (0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
    constexpr const char* audioModuleCategory = "Audio Module Class";
}

ClassCheck checkFirstAudioClass (const char* modulePath, const char* className)
{
    void* module = nullptr;
    using GetFactory = Steinberg::IPluginFactory* (*)();
    const auto getFactory = reinterpret_cast<GetFactory> (loadedModuleSymbol (modulePath, "GetPluginFactory", module));

    if (getFactory == nullptr)
    {
        releaseLoadedModule (module);
        return ClassCheck::unknown;
    }

    auto outcome = ClassCheck::unknown;

    if (auto* factory = getFactory())
    {
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info {};

            if (factory->getClassInfo (i, &info) != Steinberg::kResultOk
                 || std::strncmp (info.category, audioModuleCategory, sizeof (info.category)) != 0)
                continue;

            // The class the framework lists first, if the names agree.
            if (std::strncmp (info.name, className, sizeof (info.name)) == 0)
            {
                Steinberg::FUnknown* component = nullptr;
                const auto result = factory->createInstance (info.cid, componentInterface, reinterpret_cast<void**> (&component));
                outcome = result == Steinberg::kResultOk && component != nullptr ? ClassCheck::creatable : ClassCheck::refused;

                if (component != nullptr)
                    component->release();
            }

            break;
        }

        factory->release();
    }

    releaseLoadedModule (module);
    return outcome;
}

} // namespace brelvana
