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
    auto* module = openModule (modulePath);
    using GetFactory = Steinberg::IPluginFactory* (*)();
    const auto getFactory = reinterpret_cast<GetFactory> (moduleSymbol (module, "GetPluginFactory"));

    if (getFactory == nullptr)
    {
        closeModule (module);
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

            // The class the framework lists first, if the names agree. It is created twice: a host
            // takes one instance to list a class and another to use it, and a module may allow
            // only the first (a framework that lists without creating takes just the second).
            if (std::strncmp (info.name, className, sizeof (info.name)) == 0)
            {
                outcome = ClassCheck::creatable;

                for (int attempt = 0; attempt < 2 && outcome == ClassCheck::creatable; ++attempt)
                {
                    Steinberg::FUnknown* component = nullptr;
                    const auto result = factory->createInstance (info.cid, componentInterface, reinterpret_cast<void**> (&component));

                    if (result != Steinberg::kResultOk || component == nullptr)
                        outcome = ClassCheck::refused;

                    if (component != nullptr)
                        component->release();
                }
            }

            break;
        }

        factory->release();
    }

    closeModule (module);
    return outcome;
}

} // namespace brelvana
