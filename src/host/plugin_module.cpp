#include "host/plugin_module.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <cstring>

namespace brelvana
{

namespace
{
    using namespace Steinberg;

    // The interface identifiers, spelled out so that no SDK source needs to be compiled in.
    const TUID unknownInterface = INLINE_UID (0x00000000, 0x00000000, 0xC0000000, 0x00000046);
    const TUID componentInterface = INLINE_UID (0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
    const TUID editControllerInterface = INLINE_UID (0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
    const TUID hostApplicationInterface = INLINE_UID (0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
    const TUID connectionPointInterface = INLINE_UID (0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
    constexpr const char* audioModuleCategory = "Audio Module Class";

    bool sameInterface (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

    // The host a class is initialised with while it is asked: a name and nothing else. It lives on
    // the stack for the length of the question, so counting references is not needed.
    struct QuestionHost final : Vst::IHostApplication
    {
        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            const char* text = "brelvana-probe";
            size_t i = 0;

            for (; text[i] != 0; ++i)
                name[i] = (Vst::TChar) text[i];

            name[i] = 0;
            return kResultOk;
        }

        tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
        {
            *object = nullptr;
            return kResultFalse;
        }

        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            if (sameInterface (iid, unknownInterface) || sameInterface (iid, hostApplicationInterface))
            {
                *object = this;
                return kResultOk;
            }

            *object = nullptr;
            return kNoInterface;
        }

        uint32 PLUGIN_API addRef() override  { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    };

    // The identifiers of the controller's parameters flagged as program changes, in its order.
    std::vector<std::uint32_t> programChangeParameters (Vst::IEditController& controller)
    {
        std::vector<std::uint32_t> flagged;

        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (controller.getParameterInfo (i, info) == kResultOk
                 && (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
                flagged.push_back (info.id);
        }

        return flagged;
    }

    // Component and controller connected to each other for the length of a scope, as a host
    // connects them: some controllers learn their parameters from the component only then.
    class Connection
    {
    public:
        Connection (FUnknown& component, FUnknown& controller)
        {
            if (component.queryInterface (connectionPointInterface, reinterpret_cast<void**> (&componentSide)) != kResultOk
                 || controller.queryInterface (connectionPointInterface, reinterpret_cast<void**> (&controllerSide)) != kResultOk
                 || componentSide == nullptr || controllerSide == nullptr)
                return;

            componentSide->connect (controllerSide);
            controllerSide->connect (componentSide);
            connected = true;
        }

        ~Connection()
        {
            if (connected)
            {
                componentSide->disconnect (controllerSide);
                controllerSide->disconnect (componentSide);
            }

            if (componentSide != nullptr)
                componentSide->release();

            if (controllerSide != nullptr)
                controllerSide->release();
        }

        Connection (const Connection&) = delete;
        Connection& operator= (const Connection&) = delete;

    private:
        Vst::IConnectionPoint* componentSide = nullptr;
        Vst::IConnectionPoint* controllerSide = nullptr;
        bool connected = false;
    };

    // Reads the parameters of an initialised component's controller into facts: the component
    // itself when it is its own controller, else a controller of the class it names, created,
    // initialised, connected, and left again here.
    void readParameters (IPluginFactory& factory, Vst::IComponent& component, QuestionHost& host, AudioClassFacts& facts)
    {
        Vst::IEditController* controller = nullptr;

        if (component.queryInterface (editControllerInterface, reinterpret_cast<void**> (&controller)) == kResultOk
             && controller != nullptr)
        {
            facts.programChangeIds = programChangeParameters (*controller);
            facts.parametersRead = true;
            controller->release();
            return;
        }

        TUID controllerClass {};

        if (component.getControllerClassId (controllerClass) != kResultOk
             || factory.createInstance (controllerClass, editControllerInterface, reinterpret_cast<void**> (&controller)) != kResultOk
             || controller == nullptr)
            return;

        if (controller->initialize (&host) == kResultOk)
        {
            {
                const Connection connection (component, *controller);
                facts.programChangeIds = programChangeParameters (*controller);
                facts.parametersRead = true;
            }

            controller->terminate();
        }

        controller->release();
    }
}

AudioClassFacts inspectFirstAudioClass (const char* modulePath, const char* className)
{
    auto* module = openModule (modulePath);
    using GetFactory = IPluginFactory* (*)();
    const auto getFactory = reinterpret_cast<GetFactory> (moduleSymbol (module, "GetPluginFactory"));

    if (getFactory == nullptr)
    {
        closeModule (module);
        return {};
    }

    AudioClassFacts facts;

    if (auto* factory = getFactory())
    {
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info {};

            if (factory->getClassInfo (i, &info) != kResultOk
                 || std::strncmp (info.category, audioModuleCategory, sizeof (info.category)) != 0)
                continue;

            // The class the framework lists first, if the names agree. It is created twice: a host
            // takes one instance to list a class and another to use it, and a module may allow
            // only the first (a framework that lists without creating takes just the second).
            // The second is initialised and its parameters read, as a host does when it scans.
            if (std::strncmp (info.name, className, sizeof (info.name)) == 0)
            {
                facts.creation = ClassCheck::creatable;

                for (int attempt = 0; attempt < 2 && facts.creation == ClassCheck::creatable; ++attempt)
                {
                    Vst::IComponent* component = nullptr;
                    const auto result = factory->createInstance (info.cid, componentInterface, reinterpret_cast<void**> (&component));

                    if (result != kResultOk || component == nullptr)
                        facts.creation = ClassCheck::refused;

                    if (component == nullptr)
                        continue;

                    QuestionHost host;

                    // An object whose initialisation fails is released without being terminated.
                    if (attempt == 1 && component->initialize (&host) == kResultOk)
                    {
                        readParameters (*factory, *component, host, facts);
                        component->terminate();
                    }

                    component->release();
                }
            }

            break;
        }

        factory->release();
    }

    closeModule (module);
    return facts;
}

void addReference (void* vst3Object)
{
    if (vst3Object != nullptr)
        static_cast<FUnknown*> (vst3Object)->addRef();
}

void releaseReference (void* vst3Object)
{
    if (vst3Object != nullptr)
        static_cast<FUnknown*> (vst3Object)->release();
}

} // namespace brelvana
