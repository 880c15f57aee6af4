// Reading the current level and everything that comes with it: the level file under the first
// name that reads (the level files are named after a hero model), the level's models, particle
// effects, property animations and sounds, and the running records built from them.
#include "data/actor_tables.h"
#include "data/level_file.h"
#include "data/model.h"
#include "data/sound_catalogue.h"
#include "data/texture.h"
#include "world/viewer.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace duskward {
namespace {

// The level's four effect numbers, in order.
constexpr std::size_t kAmbientEffect = 0;
constexpr std::size_t kFootEffect = 1;
constexpr std::size_t kSecondFootEffect = 2;
constexpr std::size_t kTrailEffect = 3;
// Level flags.
constexpr std::int32_t kLevelHasAmbient = 2;
constexpr std::int32_t kLevelAmbientOn = 4;
constexpr std::int32_t kLevelHeroEffects = 8;
// Emitters flagged so emit without end from the start.
constexpr std::uint16_t kEmitterEndless = 1;
constexpr std::uint16_t kLightStartsOn = 1;
// Creatures of this kind carry the level's foot effects.
constexpr std::int32_t kFootEffectKind = 5;
constexpr std::int32_t kSlotEffect = 1;
constexpr float kEffectGroundHeight = 2.0f;
// The value of an actor kind's table row that is a creature's starting life.
constexpr std::size_t kActorKindLife = 1;

std::vector<ActorEffects> buildActorEffects(const LevelData& level,
                                            std::span<const std::shared_ptr<const EffectDefinition>> definitions)
{
    std::vector<ActorEffects> records(level.actors.size());
    for (std::size_t a = 0; a < level.actors.size(); ++a) {
        const LevelActor& actor = level.actors[a];
        ActorEffects& record = records[a];
        // Every fourth slot names something other than an effect.
        for (std::size_t j = 0; j < kActorSlotCount; ++j) {
            const ActorSlot slot = actorSlot(actor, j);
            if (slot.kind == kSlotEffect && j % 4 != 3)
                record.slotEffects[j] = makeEffect(definitions, slot.value);
        }
        if (actor.kind == kFootEffectKind) {
            for (EffectInstance& effect : record.footEffects[0])
                effect = makeEffect(definitions, level.levelEffects[kFootEffect]);
            for (EffectInstance& effect : record.footEffects[1])
                effect = makeEffect(definitions, level.levelEffects[kSecondFootEffect]);
        }
    }
    return records;
}

std::vector<ObjectEffects> buildObjectEffects(const LevelData& level,
                                              std::span<const std::shared_ptr<const EffectDefinition>> definitions)
{
    std::vector<ObjectEffects> records(level.objects.size());
    for (std::size_t o = 0; o < level.objects.size(); ++o)
        for (std::size_t part = 0; part < kObjectPartCount; ++part)
            records[o].effects[part] = makeEffect(definitions, level.objects[o].partEffect[part]);
    return records;
}

// The level file names tried in turn: the current hero's model, then both heroes' models.
std::vector<std::string> levelFileCandidates(const Viewer& viewer)
{
    std::vector<std::string> names;
    if (viewer.heroIndex < viewer.heroes.size())
        names.push_back(viewer.heroes[viewer.heroIndex].modelName);
    for (const char* name : {"Harrowell01", "Mireva01"})
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.emplace_back(name);
    return names;
}

// The hero's model keeps the animations it was read with: a level that brings an animation model
// for its hero lends the model that model's animations only while it is the current level.
void restoreOwnAnimations(Hero& hero)
{
    if (!hero.ownAnimations)
        return;
    hero.model.channels = std::move(hero.ownAnimations->channels);
    hero.model.animations = std::move(hero.ownAnimations->animations);
    hero.model.animationTable = std::move(hero.ownAnimations->animationTable);
    hero.ownAnimations.reset();
}

void lendAnimations(Hero& hero, const Model& source)
{
    if (!hero.ownAnimations)
        hero.ownAnimations = ModelAnimations{std::move(hero.model.channels), std::move(hero.model.animations),
                                             std::move(hero.model.animationTable)};
    hero.model.channels = source.channels;
    hero.model.animations = source.animations;
    hero.model.animationTable = source.animationTable;
}

// The level model that a level file read under the hero's own name names as the hero's animation
// model, when it fits the hero's skeleton and has animations; null otherwise.
const Model* heroAnimationModel(const Viewer& viewer, const Hero& hero)
{
    const std::int32_t index = viewer.level.heroAnimationModel;
    if (index < 0 || static_cast<std::size_t>(index) >= viewer.levelModels.size())
        return nullptr;
    const Model& model = viewer.levelModels[static_cast<std::size_t>(index)];
    if (model.bones.size() != hero.model.bones.size() || model.animations.empty())
        return nullptr;
    return &model;
}

// No level: nothing of the previous level's effects may outlive it.
void dropLevelEffects(Viewer& viewer)
{
    viewer.effectDefinitions.clear();
    viewer.variantFirstEffect.clear();
    viewer.variantFirstStreamEffect.clear();
    viewer.levelEmitters.clear();
    viewer.emitterStates.clear();
    viewer.propertyAnimations.clear();
    viewer.lightStates.clear();
    viewer.objectEffects.clear();
    viewer.actorEffects.clear();
    viewer.ambientEffect = EffectInstance();
    viewer.ambientOn = false;
    viewer.heroEffects.fill(EffectInstance());
    viewer.heroTrailEffect = EffectInstance();
    viewer.blinkTexture = RgbaImage{};
    viewer.effectAtlasStale = true;
}

} // namespace

void Viewer::reloadLevel()
{
    const std::int32_t levelNumber = currentLevelNumber();
    levelLoaded = false;
    levelModels.clear();
    // The rigs are kept by model address: the next level's models may lie where these were.
    mouthRigs.clear();
    zonesInside.clear();
    activeZones.clear();
    actionZone = -1;
    // Thrown weapons, the creature aimed at and the one holding the hero belong to the level left:
    // an index would name another level's creature.
    thrownWeapons.clear();
    aimState = -1;
    holdingActor = -1;
    // Every creature of the level read next gets its first play-log line.
    creatureScratch.loggedStates.clear();
    creatureScratch.loggedAnimations.clear();
    // The script contexts run straight out of the level's bytes: none may be left on them while
    // they are refilled.
    scripts.attachLevel(nullptr, levelNumber);

    for (Hero& hero : heroes)
        restoreOwnAnimations(hero);
    Hero* hero = heroIndex < heroes.size() ? &heroes[heroIndex] : nullptr;

    // The file is read once; its models, effects, glint picture and property animations come from
    // the same bytes.
    std::vector<std::uint8_t> levelBytes;
    for (const std::string& name : levelFileCandidates(*this)) {
        levelLoaded = readLevelFile(dataFolder, levelNumber, name, level, levelBytes);
        if (!levelLoaded)
            continue;
        readLevelModels(levelBytes, levelModels);
        if (hero && name == hero->modelName)
            if (const Model* animations = heroAnimationModel(*this, *hero))
                lendAnimations(*hero, *animations);
        loadLevelModels(levelBytes);
        loadLevelSounds(name);
        break;
    }
    if (!levelLoaded) {
        dropLevelEffects(*this);
        levelSoundMap.clear();
        levelSounds.clear();
    }

    uploadModelTextures();

    // A creature starts with its kind's life.
    for (LevelActor& actor : level.actors)
        if (const NpcCaracEntry* kind = findActorKind(actorKinds, actor.kind); kind && kind->hasData())
            actor.life = kind->values[kActorKindLife];

    scripts.attachLevel(levelLoaded ? &level : nullptr, levelNumber);
    std::span<const WeaponTableRow> heroWeapons;
    if (hero)
        heroWeapons = hero->weaponRows;
    scripts.setHeroWeapons(heroWeapons);
    triggerProbe.valid = false;
}

void Viewer::loadLevelModels(std::span<const std::uint8_t> levelFile)
{
    std::vector<EffectDefinition> effects;
    readLevelEffects(levelFile, effects);
    effectDefinitions = shareRecords(std::move(effects));
    // A new level's sprites go into the atlas even when there are as many as the last level's.
    effectAtlasStale = true;

    blinkTexture = RgbaImage{};
    readTextureFromBytes(levelFile, "BLINK", blinkTexture);

    // The effects of the current hero's model variants follow the level's: each variant's own
    // list starts at its entry of `variantFirstEffect`, its two further lists at its entry of
    // `variantFirstStreamEffect`.
    variantFirstEffect.clear();
    variantFirstStreamEffect.clear();
    if (heroIndex < heroes.size()) {
        const std::vector<ModelVariant>& variants = heroes[heroIndex].modelVariants;
        for (std::size_t v = 0; v < variants.size(); ++v) {
            const ModelVariant& variant = variants[v];
            variantFirstEffect[v] = effectDefinitions.size();
            effectDefinitions.insert(effectDefinitions.end(), variant.slotEffects.begin(), variant.slotEffects.end());
            variantFirstStreamEffect[v] = effectDefinitions.size();
            effectDefinitions.insert(effectDefinitions.end(), variant.secondEffectsLow.begin(),
                                     variant.secondEffectsLow.end());
            effectDefinitions.insert(effectDefinitions.end(), variant.secondEffectsHigh.begin(),
                                     variant.secondEffectsHigh.end());
        }
    }

    levelEmitters.clear();
    emitterStates.clear();
    levelEmitters.reserve(level.effectEmitters.size());
    emitterStates.reserve(level.effectEmitters.size());
    for (const EffectEmitter& emitter : level.effectEmitters) {
        EffectInstance instance = makeEffect(effectDefinitions, emitter.effect);
        instance.x = emitter.x;
        instance.y = emitter.y;
        instance.z = emitter.z;
        instance.angle = emitter.value;
        levelEmitters.push_back(std::move(instance));
        emitterStates.push_back((emitter.flags & kEmitterEndless) != 0 ? -1 : 0);
    }

    std::vector<PropertyAnimation> animations;
    readLevelPropertyAnimations(levelFile, animations);
    propertyAnimations = shareRecords(std::move(animations));

    lightStates.assign(level.animatedLights.size(), LightPlayState{});
    for (std::size_t i = 0; i < level.animatedLights.size(); ++i) {
        lightStates[i].startsOn = (level.animatedLights[i].flags & kLightStartsOn) != 0;
        lightStates[i].switchOnCount = level.animatedLights[i].switchOnCount;
    }

    objectEffects = buildObjectEffects(level, effectDefinitions);
    actorEffects = buildActorEffects(level, effectDefinitions);

    ambientEffect = (level.levelFlags & kLevelHasAmbient) != 0
                        ? makeEffect(effectDefinitions, level.levelEffects[kAmbientEffect])
                        : EffectInstance();
    ambientOn = (level.levelFlags & kLevelAmbientOn) != 0;
    ambientFirstFrame = true;
    const bool heroEffectsOn = (level.levelFlags & kLevelHeroEffects) != 0;
    for (EffectInstance& effect : heroEffects)
        effect = heroEffectsOn ? makeEffect(effectDefinitions, level.levelEffects[kFootEffect]) : EffectInstance();
    heroTrailEffect = heroEffectsOn ? makeEffect(effectDefinitions, level.levelEffects[kTrailEffect]) : EffectInstance();

    effectGroundZ = kEffectGroundHeight;
    flashCountdown = 0;
}

void Viewer::loadLevelSounds(const std::string& fileName)
{
    levelSoundMap.clear();
    levelSounds = lookUpSoundBank(levelSoundGroupKey(currentLevelNumber(), fileName));
}

} // namespace duskward
