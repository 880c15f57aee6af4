#pragma once
// The record of the running game.
//
// `Viewer` holds everything one run of Duskward knows about the game being played: the game
// folder, the level and camera lists and the current choice in them, the game's tables, the
// heroes, the current level's file and the hero's animation state, the level-script player with
// the progress and inventory, the scene player, the music player, the movie list, the front end's
// state, the screen effects, the voice state, the input edges of the screens, the live key
// bindings and a copy of the settings. It is one plain record with public members, grouped by role below; the
// operations of the world, the scripts, the sound and the screens take it as their first
// argument (they are its member functions) and read and write the members they own directly.
//
// Exactly one exists: `main` builds it on its own stack before anything else and destroys it when
// it returns, after audio, renderer and window have been shut down. It is reused between games,
// never rebuilt: a level change resets what belongs to a level, a new game or a loaded game what
// belongs to a game. It is neither copied nor moved. Only the main thread touches it; the one
// exception is the background export's thread, which writes the atomic counters of
// `backgroundExport`.
//
// Level and camera numbers are the names of the game's folders and files; `levelIndex` and
// `cameraIndex` select one of each list. An index outside its list means that there is none: no
// level, no camera, and for `heroIndex` no hero (every hero step of a frame is skipped then).
#include "app/key_bindings.h"
#include "app/platform.h"
#include "app/settings.h"
#include "audio/lip_sync.h"
#include "audio/mixer.h"
#include "audio/movie_list.h"
#include "audio/movie_player.h"
#include "audio/music_player.h"
#include "audio/voice_lines.h"
#include "data/actor_tables.h"
#include "data/animation_state.h"
#include "data/camera_view.h"
#include "data/effect.h"
#include "data/inventory.h"
#include "data/item_texts.h"
#include "data/level_file.h"
#include "data/model.h"
#include "data/property_animation.h"
#include "data/rgba_image.h"
#include "data/sound_catalogue.h"
#include "data/trigger_zones.h"
#include "render/background_export.h"
#include "render/effect_atlas.h"
#include "render/hd_backgrounds.h"
#include "render/hud.h"
#include "render/scene_draw_list.h"
#include "render/scene_lights.h"
#include "render/scene_sprites.h"
#include "render/screen_effects.h"
#include "screens/book.h"
#include "screens/front_end_drawing.h"
#include "screens/in_game_menu.h"
#include "screens/inventory_screen.h"
#include "screens/item_models.h"
#include "screens/map_screen.h"
#include "screens/menu_state.h"
#include "screens/puzzle_renderer.h"
#include "screens/puzzle_screen.h"
#include "screens/script_texts.h"
#include "screens/tools_panel.h"
#include "script/scene_player.h"
#include "script/script_player.h"
#include "world/combat.h"
#include "world/hero.h"
#include "world/hero_movement.h"
#include "world/level_effects.h"
#include "world/stick_steering.h"
#include "world/path_finding.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace duskward {

// The point whose moves cross trigger planes: the hero's place raised by 100, as of the previous
// frame. While it is not valid, no crossing is tested in the next frame (a placed hero never
// crosses a plane by jumping).
struct TriggerProbe {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool valid = false;
};

// The message of the last quick save and when the quick-save key was last taken.
struct QuickSaveMessage {
    std::string text;
    std::uint64_t timeMs = 0;
    bool shown = false; // a quick save was asked for in this run, at `timeMs`
};

// The full-screen picture that a level script shows.
struct ShownPicture {
    std::string name;           // empty when none is on screen
    std::uint64_t shownTime = 0; // platform milliseconds when it appeared
    bool armed = false;          // the dismissing keys were seen released since it appeared
    bool textSeen = false;       // a question or message was shown over it
};

// A scripted straight walk of the hero between two level waypoints.
struct WalkPath {
    std::int32_t fromPoint = -1;
    std::int32_t toPoint = -1;
    std::int32_t idleAnimation = 0;
    std::int32_t forwardAnimation = 0;
    std::int32_t backwardAnimation = 0;
    std::uint32_t forwardMask = 0;  // HeldInput bits that walk forward
    std::uint32_t backwardMask = 0; // HeldInput bits that walk back
    float length = 0.0f;
    float progress = 0.0f;

    // Keeps the progress within 0 .. length: 0 for a length that is not above 0 and for a
    // progress that is not a number.
    void clampProgress();
};

// A timed turn of the hero from one heading to another.
struct TimedTurn {
    bool active = false;
    float startHeading = 0.0f;
    float targetHeading = 0.0f;
    float elapsedMs = 0.0f;
    float durationMs = 0.0f;
};

// Input timing and the mouse, for the 2D screens and the main loop.
struct InputEdges {
    std::uint64_t menuStartTime = 0; // the front-end drawing's clock; reset by screen changes
    std::uint64_t lastInputTime = 0; // the main menu's idle timer; reset by any input
    bool mouseButtonHeld = false;    // the left button as last seen
    // While set, the Use action counts as not held for the world, until neither the Use action
    // nor the Return key is held.
    bool useLatch = false;
    float mouseX = -1.0f; // the pointer as last seen, in desktop coordinates
    float mouseY = -1.0f;
    bool rightButtonHeld = false; // the right button as last seen by the menus
};

// Turn and scale of the item shown in 3D on the inventory screen.
struct InventoryModelView {
    std::array<float, 3> angles{};
    float scale = 1.0f;
    std::int32_t value = 0;
};

// The movie player that the movie queue drives: FFmpeg's, or a test's stand-in.
struct MoviePlayerCalls {
    bool (*open)(const std::string& path) = openMovie;
    bool (*takeFrame)(double timeMs, std::int32_t& width, std::int32_t& height,
                      std::vector<std::uint32_t>& pixels) = takeMovieFrame;
    bool (*finished)() = isMovieFinished;
    void (*close)() = closeMovie;
};

struct CreditsState {
    std::int32_t sound = -2; // the credits' sound id: -2 not looked up yet, -1 none
    SoundHandle handle = kNoSound;
};

// The hero's flashlight as the renderer's spot light.
struct LampLight {
    bool lit = false;
    std::array<float, 3> place{};
    std::array<float, 3> direction{};
    float range = 625.0f;
    float cone = 10000.0f;
    std::array<float, 3> colour{1.0f, 1.0f, 1.0f};
};

// A point light at the hero's fourth bone while the lamp is lit.
struct HeroLight {
    std::array<float, 3> place{};
    bool on = false;
};

// A 3D model that the inventory screen shows (the held weapon, the examined item, the item taken).
struct ModelSlot {
    std::int32_t itemId = -1;
    Model model;
    bool loaded = false;
};
inline constexpr std::size_t kModelSlotCount = 3;
// The slots of the held weapon's preview and of the examined item, shown on the inventory screen.
inline constexpr std::size_t kWeaponPreviewSlot = 0;
inline constexpr std::size_t kExamineSlot = 1;
// The slot of the item just received, which the game view shows close up.
inline constexpr std::size_t kReceivedItemSlot = 2;
// What the inventory screen shows in 3D by its mode: nothing (the save dialog), the examined item
// (while its text is shown) or the held weapon's preview.
enum class ShownItemModel : std::int32_t {
    None,
    Examined,
    WeaponPreview,
};

// A picture layer of a view brought to the view's common size, with the picture it was made
// from: the same picture brought to the same size again gives the same pixels.
struct ResizedLayer {
    std::vector<std::uint32_t> from;
    std::int32_t fromWidth = 0;
    std::int32_t fromHeight = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

// Lists the creature step keeps from frame to frame, so that it allocates nothing once they have
// held the level's creatures: per creature the `aiState` and animation index of its last play-log
// line (-1 before the first), the sounds one creature's update collects and the storage of the
// searches of their routes.
struct CreatureScratch {
    std::vector<std::int32_t> loggedStates;
    std::vector<std::int32_t> loggedAnimations;
    std::vector<std::int32_t> sounds;
    PathSearch pathSearch;
};

// What a scene last did to one of those who may speak its voice lines (the hero, a scene
// character, a level object): the scene step it happened in (0 never), whom (0 for the hero, else
// the character's or the object's index) and with what (the animation played, or for a
// character the animation it was sent to play).
struct SceneAddressee {
    std::uint64_t step = 0;
    std::int32_t index = -1;
    std::int32_t value = -1;

    bool operator==(const SceneAddressee&) const = default;
};

struct Viewer {
    Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;
    Viewer(Viewer&&) = delete;
    Viewer& operator=(Viewer&&) = delete;

    // Game folder, level and camera selection.
    std::string dataFolder; // the folder that holds `levels`
    std::vector<std::int32_t> levelNumbers; // ascending
    std::size_t levelIndex = 0;
    std::vector<std::int32_t> cameraNumbers; // the current level's views, ascending
    std::size_t cameraIndex = 0;
    bool cameraViewHasPicture = false; // both picture layers of the current view were read
    CameraView cameraView;             // the current camera
    // The current view's camera file and image were read: the 3D passes, sprites and placing the
    // hero at a picture point need it.
    bool cameraViewReady = false;
    // The user's own pictures of the last view entered with HD backgrounds on, kept so that
    // entering it again decodes only the files that changed, and its layers (base, second) as
    // they were brought to one size, so that it resizes nothing either.
    CustomViewImages customImages;
    std::array<ResizedLayer, 2> resizedLayers;

    // Tables of the game.
    NpcCaracTable actorKinds; // by actor kind 0-15; filled once at start-up
    SoundCatalogue soundCatalogue; // the game's sound tables; empty when audio did not open
    std::vector<std::int32_t> levelSounds; // sound ids of the current level's bank, by index
    std::map<std::int32_t, SoundHandle> levelSoundMap; // a script sound's key -> its last handle
    std::map<std::string, std::int32_t> soundFiles; // sample name -> sound id, -1 when it failed
    // Told of every `playBankSound` before it plays (tests watch the screens' sounds with it).
    std::function<void(const std::string& bank, std::int32_t index)> bankSoundHook;
    MusicPlayer music;
    MovieList movieList; // "MOVIES.TXT": movie number -> file base name in "movies"; read at start-up
    // The movies to play, and what runs when they have played out. A new list replaces the one
    // waiting (`queueMovies`); movieOpen tells whether a movie of the queue is open.
    std::vector<MovieEntry> movieQueue;
    MovieFollowUp movieFollowUp = MovieFollowUp::None;
    bool movieOpen = false;
    std::uint64_t movieStartTime = 0; // `clock` when the open movie opened
    // The 640 x 480 picture the movie layer shows, the movie's frame centred on black; and the
    // player's last frame, whose buffer goes back to it for the next one.
    std::vector<std::uint32_t> moviePicture;
    std::vector<std::uint32_t> movieFrame;
    MoviePlayerCalls moviePlayer;

    // Heroes and the current level.
    std::vector<Hero> heroes;
    std::size_t heroIndex = 0;
    LevelData level;
    bool levelLoaded = false;
    std::vector<Model> levelModels; // the models of the current level file
    ScriptPlayer scripts;

    // Triggers and zones.
    TriggerProbe triggerProbe;
    std::vector<bool> zonesInside; // one per zone row
    std::vector<std::int32_t> activeZones; // in the order entered
    std::int32_t actionZone = -1;
    std::int32_t startEntryId = -1; // the level the hero came from, for choosing the entry point
    // The trigger planes the probe's move crossed this frame; kept so that the frame allocates
    // nothing once it has held every plane of the level.
    std::vector<TriggerCrossing> triggerCrossings;

    // Script texts, screens and pictures.
    std::int32_t choiceIndex = 0; // the highlighted answer of an open question
    RgbaImage fontAtlas;          // the 8 x 8 font, the overlay atlas when there is no front end
    MenuState menu;
    InGameMenuFrame inGameMenuFrame; // the in-game menu's draw list, kept from frame to frame
    FrontEndFrame frontEndFrame;     // the front end's draw list, kept from frame to frame
    // The executable's control texts: the controls' caption, the 12 action names, restore defaults.
    std::vector<std::string> gameMessages;
    bool frontEndLoaded = false;
    std::map<std::int32_t, ItemTexts> itemTextCache;
    std::string itemTakenText;
    std::vector<std::string> quickSaveTexts;
    std::vector<std::string> musicFiles; // song files loaded for the game (saved)
    std::vector<MusicChannelState> musicChannels; // saved
    QuickSaveMessage quickSaveMessage;
    ShownPicture pictureRequest;
    // The puzzle screen a level script opened; empty until one opens.
    PuzzleScreen puzzle;
    // The `modelListNumber` of the puzzle model list whose textures the renderer was last given;
    // 0 for none.
    std::uint64_t puzzleModelsUploaded = 0;
    // The puzzle models' geometry of the frame, kept so that its storage is reused.
    PuzzleModelGeometry puzzleModelGeometry;
    // The puzzle screen's run state, which a new open of the screen leaves alone: whether it is
    // open, the `clock` and the held input of its previous frame, and its 640 x 480 picture (with
    // the draw list kept for it).
    bool puzzleOpen = false;
    std::uint64_t puzzleLastTicks = 0;
    std::uint32_t puzzleLastHeld = 0;
    PuzzlePicture puzzlePixels;

    // Hero control by the scripts, screen effects and tracing.
    bool scriptControl = false; // the scripts drive the hero with `forcedInput`
    bool holdPosition = false;  // the hero animates in place
    std::int32_t holdingActor = -1; // the creature that holds the hero; -1 none
    CreatureScratch creatureScratch;
    std::vector<std::string> traceLists; // per level object, the text the tracer last compared
    std::uint32_t forcedInput = 0;       // HeldInput bits
    std::int32_t scriptAnimation = -1;
    bool scriptAnimationOnFloor = true;
    bool scriptAnimationFlag = true;
    bool walkPathActive = false;
    WalkPath walkPath;
    std::int32_t examinedObject = -1;
    AnimationState examinedPose;
    bool examineClosing = false;
    float examineTimer = 0.0f; // ms
    std::int32_t savedVariant = -1;
    ScreenFade fade;
    // A blocking fade runs: while set, the main loop runs the fade instead of the world frame.
    bool stayFaded = false;
    // The keys and commands of the next world frame are dropped (set when a blocking fade ends).
    bool inputDropped = false;
    ScreenShake shake;
    bool cinemaBars = false;
    std::string stateText; // the key of the state line the tracer last wrote
    std::array<float, 3> traceValues{};
    float barsHeight = 0.0f; // the bands' height, 0 .. 40 in 480-line units
    std::uint32_t heldInputSnapshot = 0;    // the frame's HeldInput bits
    std::uint32_t pressedInputSnapshot = 0; // those newly set in this frame
    // The scripts' end-of-game request; -1 none. The main loop acts on it and resets it.
    std::int32_t scriptStateWord = -1;
    bool gameOverPending = false;
    std::int32_t targetPoint = -1;
    std::array<float, 3> rememberedPlace{};
    TimedTurn turn;
    ScenePlayer radio;
    // The PNG export of every view picture and mask, on a thread of its own: its counters are the
    // one part of the record that another thread writes. Its destruction cancels a running export
    // and joins the thread. The tools panel starts it and shows its progress.
    BackgroundExporter backgroundExport;
    // The F1 tools panel: open or not, its selected row, the pointer and button as it last saw
    // them and the view of its last frame.
    ToolsPanelState toolsPanel;

    // Voice lines (world/voice_lines.cpp): the index read at start-up and the line said last,
    // which lip sync reads to move the speaker's mouth. One line plays at a time.
    VoiceIndex voiceIndex;
    // Line -> sound id, decoded on the line's first play and kept for the run; -1 for a line that
    // gave no sound (it is not tried again). Only lines of the index are kept.
    std::map<VoiceLine, std::int32_t> voiceSounds;
    // Line -> the file name of the override its sound was loaded from, for the lines that have one.
    std::map<VoiceLine, std::string> voiceFileNames;
    SoundHandle voiceHandle = kNoSound; // the line playing now
    char voiceHero = 0;                 // 'H' or 'M' when the line is a hero's dialogue file
    std::int32_t voiceSoundId = -1;     // the sound of the line said last
    bool voiceFromScene = false;        // said by a scene file
    // Who says it (kVoiceSpeakerHero, a scene character from 1, a level object from 1000),
    // kVoiceSpeakerNobody, or kVoiceSpeakerUnknown when the speaker table has no row for it.
    std::int32_t voiceSpeaker = kVoiceSpeakerNobody;
    std::int32_t previousSpeaker = kVoiceSpeakerNobody;
    std::uint64_t voiceScene = 0; // the scene step (`sceneStep`) the line was said in
    // Sound id -> the voice's pitch in hertz (0 when none was found), measured on first use.
    std::map<std::int32_t, float> voicePitches;
    // Lip sync (world/lip_sync.cpp): the mouth rig of each model asked for, by the model's address,
    // with its point count + 1 when it was built (a rig is built again when the count changes);
    // emptied when a level is reloaded, as the level's models go with it.
    struct MouthRigEntry {
        std::int32_t pointCount = 0;
        MouthRig rig;
    };
    std::map<const Model*, MouthRigEntry> mouthRigs;
    // Sound id -> the opening of the mouth over the clip, made on first use and kept for the run.
    std::map<std::int32_t, MouthCurve> mouthCurves;

    // Input, settings and screens.
    // The clock of the screens, the one the main loop reads (tests drive their own).
    std::uint64_t (*clock)() = getTicks;
    // The held input of the picture and puzzle screens (`readHeldInputMask`); tests hold their own.
    std::uint32_t (*heldInputSource)(const KeyBindings&) = &duskward::readHeldInputMask;
    InputEdges inputEdges;
    KeyBindings keyBindings; // the live bindings
    Settings settings;       // the user's settings; the controls screen edits its bindings
    bool receivedItemShown = false;
    float receivedItemTimer = 0.0f; // ms
    InventoryScreen inventoryScreen;
    // The map screen: its set's tables and atlas, the plan shown and the frame's lists; the
    // scroll sound looping while the map moves (-1 none), the clock when its previous frame ran,
    // and whether no frame has run since it opened.
    MapScreen mapScreen;
    SoundHandle mapLoopSound = kNoSound;
    std::uint64_t mapLastTicks = 0;
    bool mapJustOpened = false;
    InventoryModelView inventoryModelView;
    std::array<ModelSlot, kModelSlotCount> modelSlots;
    // The book reader (world/book.cpp), and whether a level script opened it (closing it then goes
    // back to the game view); the black page background, kept so that a page turn allocates
    // nothing.
    Book book;
    bool bookFromScript = false;
    std::vector<std::uint32_t> bookBackground;
    // The inventory's item models (world/inventory_models.cpp): the weapon preview's turn in
    // radians, the slot whose model's textures the renderer was handed last (-1 none) and the
    // frame's geometry, whose storage is kept.
    float previewAngle = 0.0f;
    std::int32_t shownItemModel = -1;
    ItemModelGeometry itemModelGeometry;
    CreditsState creditsState;

    // Hero display, lights and effects.
    bool flashlightOn = true;
    // The scene file playing in `radio`: whether the flashlight was on when it began and whether
    // it is a radio message (indexed by the two constants below), and its path as requested.
    std::array<bool, 2> sceneFlags{};
    static constexpr std::size_t kSceneFlashlightWasOn = 0;
    static constexpr std::size_t kSceneIsRadio = 1;
    std::string sceneName;
    // The calls of `updateScenePlayer` so far, which the voices compare with their own stamps.
    std::uint64_t sceneStep = 0;
    // What the scenes last did to the hero, to a scene character and to a level object.
    SceneAddressee heroAddressee;
    SceneAddressee characterAddressee;
    SceneAddressee objectAddressee;
    FreeLook freeLook;
    LampLight lampLight;
    std::array<float, 3> lampHalo{};
    // The level's effects followed by the effects of every model variant of the current hero.
    std::vector<std::shared_ptr<const EffectDefinition>> effectDefinitions;
    std::vector<EffectInstance> levelEmitters; // one per effect emitter of the level
    // Where each model variant of the current hero (by index) has its own effects, and its
    // further (stream) effects, in `effectDefinitions`.
    std::map<std::size_t, std::size_t> variantFirstEffect;
    std::map<std::size_t, std::size_t> variantFirstStreamEffect;
    // Weapons the hero threw, in the order thrown; a level change drops them.
    std::vector<ThrownWeapon> thrownWeapons;
    FireState fireState;
    SoundHandle streamIdleSound = kNoSound;
    // The fire effects of the model variant they were made for (none before the first shot),
    // kept at the weapon's point, and the further effects of a stream weapon. The weapon's shots
    // fill them; the world frame moves and advances them.
    std::vector<EffectInstance> muzzleEffects;
    const ModelVariant* muzzleVariant = nullptr;
    std::vector<EffectInstance> streamEffects;
    std::array<FirePlayer, kFirePlayerCount> firePlayers; // the fire light at the weapon first
    std::array<float, 3> weaponPoint{};
    std::int32_t fireLightCountdown = 0; // ms
    // The left stick steers the hero by `steeringView`, the directions of the view shown when the
    // current push began; cleared whenever the stick does not steer.
    bool steeringActive = false;
    SteeringView steeringView;
    bool gameOverShown = false;
    HeroLight heroLight;
    // Per level emitter: -1 emits without end, above 0 for that many more ms, 0 runs out.
    std::vector<std::int32_t> emitterStates;
    std::vector<LightPlayState> lightStates; // one per animated light of the level
    std::vector<std::shared_ptr<const PropertyAnimation>> propertyAnimations; // the level's
    std::vector<ActorEffects> actorEffects;   // one per creature of the level
    std::vector<ObjectEffects> objectEffects; // one per object of the level
    EffectInstance ambientEffect;             // the level's falling particles
    bool ambientOn = false;
    bool ambientFirstFrame = true;
    std::array<EffectInstance, 3> heroEffects; // fed near the hero's feet
    EffectInstance heroTrailEffect;
    float effectGroundZ = 2.0f;
    std::array<float, 3> ambientOrigin{};
    std::int32_t flashCountdown = 0; // ms
    float flashLevel = 0.0f;
    RgbaImage blinkTexture; // the current level's "BLINK" picture of the object glints
    AtlasRect glintPlace; // where the glint picture lies in the effect atlas
    float glintTime = 0.0f; // ms
    Model menuModel; // the swaying front-end mesh, "menu/menu2"
    bool menuModelLoaded = false;
    // The flashlight's halo of the frame: picture-space quads in the effect atlas, drawn only while
    // the lamp is lit.
    std::vector<OverlayQuad> haloQuads;
    // What the effect atlas was last built from: the hand light (compared by value, so that an
    // equal light handed again does not rebuild it) and, per entry of the sprite set it was built
    // with, where that picture lies. A level whose effects are loaded marks it stale.
    HandLight effectAtlasSource;
    std::vector<AtlasRect> effectAtlasRects;
    bool effectAtlasStale = true;
    // How the view is drawn: 0 as in play, the only kind anything sets; 1 would show the picture's
    // lit layer with neither spot nor point lights.
    std::int32_t viewKind = 0;
    // The frame's light lists, kept so that their storage is reused.
    std::vector<LightSource> lightSources;
    std::vector<SceneLight> sceneLights;
    std::vector<PointLight> pointLights;
    // The frame's sprites (particles and glints) as handed to the renderer, kept so that their
    // storage is reused; where each effect definition's sprite lies in the atlas, built with it;
    // and the hero's place of the last frame, from which his step effects lead him.
    std::vector<SpriteQuad> sprites;
    SpriteRectTable spriteRects;
    std::array<float, 3> lastHeroPlace{};
    WeaponFireState weaponFireState;
    // The hand variant that an animation's hand swap put away, to be made current again; -1 none.
    std::int32_t heroEventState = -1;
    bool viewLit = false;
    std::int32_t aimState = -1; // the creature aimed at; -1 none
    std::size_t titleNativeCount = 0;
    // The count of missing natives that the window's title shows; `createWindow` gives the window
    // the plain product title, which is that of 0.
    std::size_t windowTitleCount = 0;

    // The hero.
    AnimationState heroState;
    HeroInputTracker heroInputTracker;
    bool heroPlaced = false;
    // The hero model's bone matrices of the frame, posed by the world frame; kept from frame to
    // frame so that posing allocates nothing once it has held the model's bones.
    std::vector<Matrix4> heroBoneMatrices;

    // The frame's draw list (world/scene_items.cpp, world/scene_collectors.cpp). It is rebuilt every frame; the `Viewer` keeps
    // it, and the bone matrices of the entities posed into it, only so that their storage is
    // reused.
    SceneDrawList sceneDrawList;
    std::vector<Matrix4> sceneBoneMatrices;
    // The bone matrices of the object or creature whose effects the world frame is placing, kept
    // so that their storage is reused.
    std::vector<Matrix4> entityBoneMatrices;
    // The models whose textures the renderer was last given, in the order of its texture list.
    std::vector<const Model*> uploadedModels;
    std::vector<const Model*> sceneModelScratch; // the list built afresh to compare with it

    // The current level's number, -1 when there is none.
    std::int32_t currentLevelNumber() const;
    // The current camera's number, -1 when there is none.
    std::int32_t currentCameraNumber() const;
    // The current level's collision grid; null while no level with one is loaded.
    const CollisionGrid* collisionGrid() const;
    // Whether a message of mode 2 is on screen: false while a question waits for its answer.
    bool isModeTwoMessageShowing() const;
    // Whether the flashlight's beam reaches a point: never while the lamp is not lit.
    bool lampReaches(const std::array<float, 3>& point) const;

    // One play-log line: the time, the current level and camera and the hero's place, then the
    // message.
    void logLine(const std::string& message) const;

    // Levels and camera views (world/levels.cpp, world/level_loading.cpp).
    //
    // Whether the current level is shown with its lights on: its number is below 256 and its
    // progress byte has both bits 0x30.
    bool isLevelLit() const;
    // (Re)enters the current camera of the current level: reads its pictures, camera and mask and
    // hands the picture pair, glass mask, depth mesh and focal length to the renderer. Without a
    // readable view the 3D passes are switched off (focal length 0) and `cameraViewReady` is false.
    void enterCameraView();
    // Reads the current level's file (once) and everything that comes with it, and attaches it
    // (or none) to the level-script player, which is handed the current hero's weapon rows.
    void reloadLevel();
    // The level file's effects, glint picture, emitters, property animations and the light,
    // object and creature effect records, from the file's bytes.
    void loadLevelModels(std::span<const std::uint8_t> levelFile);
    // The level's sound bank into `levelSounds`.
    void loadLevelSounds(const std::string& fileName);
    // Marks the level visited and places the hero at its start (entering the start's camera and
    // starting its arrival script unless `keepCamera`).
    void enterLevel(bool keepCamera);
    // Puts the hero at the level's entry for `startEntryId` and returns it; without one (or with
    // one whose place is not a number), at the first of four points of the current view's picture
    // that shows floor, and null.
    const EntryPoint* placeHeroAtStart();
    // Puts the hero on the floor under a point of the 640 x 480 picture; false when the view is
    // not ready or the point shows no floor.
    bool placeHeroAtScreenPoint(float x, float y);
    // Every placement of the hero goes through here: the hero stands at `place` facing `heading`,
    // dropped to the floor of the level's collision grid when there is one, is placed, and the
    // trigger probe is no longer valid (the jump crosses no trigger plane, and every zone is tested
    // afresh). A place or heading that is not finite leaves the hero where it was; false then.
    bool placeHero(const std::array<float, 3>& place, float heading);
    // The level change a script requests. A number that is not one of the game's levels is
    // refused before anything runs or is stored; false then.
    bool changeLevel(std::int32_t levelNumber);
    // Makes the camera of that number current and enters its view; false, changing nothing, when
    // the level has no such camera or it is current already.
    bool switchCamera(std::int32_t camera);
    // Selects another level, `delta` steps along the list with wrap-around, and its first camera;
    // the caller enters the view and reloads the level. Nothing with an empty list.
    void stepLevel(std::int64_t delta);
    // Ends fades, bands, shake and the close-up.
    void resetFades();
    // Ends every script control of the hero.
    void resetHeroControl();
    // Back from the credits to the main menu with Credits selected; the title music starts again
    // unless a game runs.
    void leaveCredits();
    // Starts a timed turn of the hero toward a waypoint (half a turn further with `turnAway`),
    // the short way round; at once for a duration below 1 ms.
    void turnHeroToward(std::int32_t waypoint, float durationMs, bool turnAway);

    // The world frame (world/world_step.cpp).
    //
    // Advances the world by one frame of `elapsedMs` (the main loop's step, at most 100 ms), the
    // hero being given the action bits `input` (a script's `forcedInput` instead while it leads
    // the hero). With a current, placed hero and a ready camera view the hero moves (or a script
    // moves it), its weapon's state gates are set and a shot is taken, the world updates, a dead
    // hero is brought back after three seconds, the hero is posed into `heroBoneMatrices`, the
    // weapon's point follows the hand and the frame's draw list (the hero's items, the level's
    // objects, creatures and scene characters, thrown weapons, beams, the examined object and the
    // received item) goes to the renderer with its shadows. Otherwise the world updates and, with
    // a ready view, the level's objects, creatures, scene characters and thrown weapons are drawn.
    void stepFrame(std::uint32_t input, float elapsedMs);
    // Stick steering and free look (world/stick_steering.cpp), in the main loop's world frame.
    //
    // The left stick turns the hero toward where it points on the screen, at most 7 radians a
    // second, and holds forward while the hero faces within 1.2 radians of it, run beyond a
    // deflection of 0.9; back, left and right are let go. It does not steer (and the next push
    // takes the camera anew) without a push, a placed hero or a ready view, while a script leads
    // or walks the hero, while aim is held and while the hero is dead.
    void steerHeroWithStick(HeldActions& held, float elapsedMs);
    // Free look from the right stick, the Freelook keys and the left mouse button
    // (`advanceFreeLook`), allowed while the flashlight is on and the hero stands idle without
    // aim held.
    void updateFreeLook(HeldActions& held, float elapsedMs);

    // The window's title (world/window_title.cpp): the product title, followed by
    // " [scripts: N functions not done]" while the level scripts have called N > 0 natives that
    // the game does not have. The window is told only when that changes.
    void updateWindowTitle();

    // The use key's first stop (world/script_texts.cpp): with the front end, while the box shows
    // the text it was set up for, first reveals the rest of it, then (unless a mode-2 message
    // shows) scrolls it one line while two more follow the first one shown; otherwise closes what
    // the scripts show (answers the question with the highlighted choice, else dismisses the
    // message, else empties the item-taken text) and forgets the box's text. True in all these
    // cases; false when nothing is up, so the key goes on to the zone action.
    bool advanceScriptText();

    // The world update of a frame (world/world_update.cpp).
    //
    // The hero's probe crosses trigger planes and enters and leaves zones, which start their
    // scripts; the level scripts run, then the scene player; the view is entered again when the
    // level's lights changed; the level's objects, scene characters and effects live their frame;
    // the scripts' requests for a camera, a hero placement and a level are carried out.
    void updateWorld(float elapsedMs);
    // The hero entered or left a zone: the play-log line, the zone's script, the zones the hero is
    // in and the zone whose action the use key starts. Nothing for a zone without a row.
    void onZoneChange(std::int32_t zone, bool inside);
    // The use key in the world: the action of the zone the hero is in (when the zone's facing test
    // lets it), or the level's own action outside every action zone.
    void tryZoneAction();
    // Whether the hero passes a zone's facing test: always for a zone without one; a zone with
    // flag value 2 asks that the angle of the hero's facing, in degrees (90 faces +y), differ
    // from the zone's direction by at most its tolerance. The plain difference counts: it is not brought
    // into a half turn, so a zone facing 170 refuses a hero facing -170.
    bool heroFacesZone(const ZoneRow& row) const;
    // The scene player's frame (world/scene_update.cpp): counts the call in `sceneStep`, then
    // loads the scene that the level scripts asked for, or else steps the scene playing. A scene
    // that cannot be loaded (a missing file, a path that would leave the game folder) starts its
    // continuation entry at once; a scene that ends starts it then. A radio message that
    // switched the flashlight off gives it back at its end.
    void updateScenePlayer(float elapsedMs);
    // The hero on a script's walk path: the held input picks the idle, forward or backward
    // animation, whose forward travel moves the hero along the straight line between the path's
    // two waypoints.
    void followWalkPath(const Model& model, float elapsedMs);

    // The level's things each frame (world/level_entities.cpp). Positions and angles come from
    // the level file as they are, NaN and huge values included: they are used as floats only.
    //
    // Moves every moving object drawn as a model along its move animation: the animation's root
    // motion, turned by the object's three angles, carries it and turns its third angle. The move
    // ends with the animation, or at once when the model lacks it. Nothing without a level.
    void updateObjectMoves(float elapsedMs);
    // Plays the animation of each scene character that is not hidden by its state (1-3 play
    // animations 2-4, 4 its own animation once and then back to 0, 6 follows the hero, walking
    // or running when far) and moves it on the level's floor; a character walking to a target
    // turns toward it and stops once it has passed it; a timed turn runs. Nothing without a level.
    void updateSceneCharacters(float elapsedMs);
    // Step 8 of the world update, in whole ms: the scripts' world commands (an emitter's state,
    // the ambient effect on or off, the ground height of effects at a spot, a flash of light),
    // the fire effects and lights of the hero's weapon, the creatures' and the objects' effects,
    // the level's emitters held emitting by their states, its animated lights (restarted when
    // switched on again, stopped when off), the falling particles of its ambient effect in a
    // square in front of the camera, and the countdowns of the fire light and the flash.
    void updateLevelEntities(std::int32_t ms);
    // Per object: its parts' property animations restarted where a part asks (with a play-log
    // line), advanced, and a play-log line when its look changes; its four emitters placed at the
    // bones of its model, kept emitting by their countdowns and advanced.
    void updateObject(std::int32_t ms);
    // Per creature: its animation slots from slot 4 when it begins to die and whatever slots a
    // script asked for, its part and colour animations, its death effect (level model 5 played
    // once where it dies), and its running slot effects placed at its body and advanced.
    void updateActorEffects(std::int32_t ms);

    // Items (world/item_use.cpp).
    //
    // The inventory screen's use of an item. A healing item (26, 114, 151) heals by 50 up to 100
    // and one is used up; it is refused at a life above 99 and when none is left. Any other item
    // is offered to the zone the hero entered last among those with an item script: the zone
    // takes any item or only its accepted ones, and may ask the hero to face it. When it takes the
    // item, the item becomes the scripts' used item and the zone's item script starts. The item
    // stays in the inventory, for the zone's script to take when it wants. False when refused.
    bool useItem(std::int32_t item);

    // The creatures of the level (world/creatures.cpp).
    //
    // Lets every creature of the level think, move and animate for `elapsedMs`: a dead one counts
    // its activity time down and a dying one plays its death; the others run their kind's state
    // machine. Their animation events become blows, grabs of the hero, screen shakes, sounds and
    // script starts, and a play-log line tells each change of a creature's state or animation.
    // Nothing while no level is loaded.
    void updateActors(float elapsedMs);

    // Progress of the level's creatures and objects (world/progress_store.cpp): packed into the
    // progress state when the level is left or the game saved, unpacked when a level is entered
    // or a game loaded. Nothing while no level is loaded.
    void storeActors();
    void storeObjects();
    void restoreActors();
    void restoreObjects();

    // The property animations and effects of a creature's animation slots (world/
    // actor_slot_animations.cpp).
    void startActorSlotAnimations(std::int32_t actor, std::int32_t firstSlot);
    void startActorHitAnimations(std::int32_t actor, std::int32_t hitReaction);

    // Combat (world/combat.cpp, world/thrown_weapons.cpp).
    //
    // The hero's four aim blend weights, every frame: from the free-look offset, lowered on
    // stairs; while the hero aims a weapon in a level, at the nearest target, whose change plays
    // the level's lock sound (event sound 7) once; a weapon that aims at its target turns the
    // weights toward the creature's eye point. `aimState` is the target, -1 none.
    void updateAim(const WeaponTableRow* weapon);
    // Loads the clip of the current hero's weapon of that item from the ammunition carried, as
    // far as the clip is short; the ammunition item goes when it runs out. False when nothing was
    // loaded (no hero, no such weapon, a full clip, no ammunition).
    bool reloadWeapon(std::int32_t weaponItem);
    // A single shot: the nearest target, when there is one, takes the weapon's damage, with a
    // play-log line and the creature's hit animations.
    void shotHitsActor(const WeaponTableRow& weapon);
    // The fire of weapons fired while use is held (see world/combat.h): the charge, the stream and
    // the automatic weapon's shots by `shotInterval`, their sounds, effects and hits. `bits` are
    // the hero's action bits, `elapsedMs` counted in whole ms.
    void updateWeaponFire(const Hero& hero, const WeaponTableRow* weapon, std::int32_t weaponKind, std::uint32_t bits,
                          float elapsedMs);
    // Throws the variant's second model from the weapon's point toward the nearest target (or
    // along the hero's facing) at `speed` units per ms; nothing for a variant without one.
    void spawnWeaponEffects(const ModelVariant& variant, const WeaponTableRow& weapon, float speed);
    // A creature's blow takes `damage` of the hero's life (not below 0), logged; the hero is hurt,
    // or dies, with the animation of the blow's direction and the creature's kind.
    void applyBlow(const LevelActor& actor, std::int32_t damage);
    // The hero held by `holdingActor`: bitten for each bite cycle of the frame, killed at life 0;
    // breaking free costs the creature life and ends its hold.
    void updateHeroHeld();
    // The hero's animation events of the frame: footsteps and weapon sounds, and the swap to the
    // "hand2" pose and back.
    void onHeroAnimationEvent();
    // Thrown weapons fly, land, explode and die away (see world/combat.h); each frame, in whole ms.
    void updateThrownWeapons(std::int32_t ms);
    // The fire effects of the hero's weapon start anew at its point, made for the held variant
    // when it changed, and its fire light starts.
    void startMuzzleEffects(const Hero& hero);

    // Sound effects (world/world_sounds.cpp).
    //
    // The sound id of a sample: the file of its name (a '\' separating folders) with ".wav" added
    // in the game's "Sound2" folder, loaded once. A sample that gives no sound (a name that would
    // leave the folder, a missing or damaged file) gives -1, is logged once and is not tried again;
    // an empty name gives -1 without a word.
    std::int32_t loadSoundFile(const std::string& sampleName);
    // The sound ids of the catalogue's bank of that exact key, in the bank's order (-1 for each
    // sample that gives no sound); none for a key the catalogue does not hold.
    std::vector<std::int32_t> lookUpSoundBank(const std::string& bankName);
    // Plays sound `index` of the bank, centred at full level and its own pitch (the screens'
    // sounds); nothing for an index outside the bank.
    void playBankSound(const std::string& bankName, std::int32_t index);
    // Plays sound `index` of the bank of a game path ("weapon/harrowell/weapon0": the bank key is the
    // path with '\' for '/' and a final '.') at a place of the world; -1 when it does not start.
    SoundHandle playBankSoundAt(const std::string& bankPath, std::int32_t index, const std::array<float, 3>& place,
                                bool loop);
    // Plays a sound in the Effects group as the current view's camera sees the place: balanced by
    // its picture x, quieter beyond 400 units from the camera, each side at least `minimumLevel`
    // (0-127), pitched by `note` (60 its own pitch, 12 to the octave). It is centred behind the
    // camera, and centred at full level without a place or a ready view. -1 for a negative sound
    // or when it does not start.
    SoundHandle playSoundAt(std::int32_t sound, const std::optional<std::array<float, 3>>& place, std::int32_t note,
                            std::int32_t minimumLevel, bool loop);
    // Plays a sound slot (0 the shot, 1 and 4 weapon animation sounds, 2 the firing loop, 3 the
    // empty click, 6 the stream weapon's idle loop) of the current hero's current model variant,
    // from the variant's own bank, at the hero's place raised by 100, note 64, never quieter than
    // 50 a side. -1 without a hero or variant, for a slot outside 0-6, one without a sound, or when
    // it does not start.
    SoundHandle playHeroSound(std::int32_t slot, bool loop);
    // The world frame's sounds: the scripts' music commands, then their sound commands in order
    // (a sound of `levelSounds` played under a key, a key stopped, every sound of the mixer
    // stopped).
    void updateSounds();

    // Music (world/music.cpp).
    //
    // Runs the level scripts' music commands in order and keeps `musicChannels` and `musicFiles`
    // as save games record them. Commands for a channel outside 0..7 change nothing.
    void runMusicCommands();
    // The record of a channel, appended when there is none.
    MusicChannelState& musicChannelState(std::int32_t channel);
    // Loads the title song and plays its title sequence on channel 0 at full level.
    void playTitleMusic();

    // The map screen (world/map_screen.cpp).
    //
    // Opens the map for the current hero, level and camera: the hero's set is loaded when it is
    // not the one loaded (a set that cannot be read opens nothing), the plan chosen, "map opened:
    // plan ..." logged, the opening sound played and the map's atlas handed to the 2D layer.
    // Nothing happens without a current level and hero.
    void openMapScreen();
    // The map's input of the frame: held keys of the live bindings and gamepad buttons, and the
    // newly pressed keys and commands of the frame.
    MapInput readMapInput(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& commands) const;
    // One frame of the open map with that input, timed by `clock`: its sounds, the looping scroll
    // sound, and either its two lists handed to the renderer or, once it has faded out, the game
    // view back. True while the map takes the frame; false at once when it is not open.
    bool stepMapScreen(const MapInput& input);
    // `stepMapScreen` of the frame's input.
    bool updateMapScreen(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& commands);

    // The inventory screen (world/inventory_opening.cpp, world/inventory_input.cpp).
    //
    // Opens the inventory from the game view for the current hero, loading its screen when the
    // hero differs from the one loaded (a screen that cannot be loaded opens nothing): the menu
    // on row 0, the life of the progress, the screen's atlas and backdrop handed to the renderer,
    // every 3D and effect layer of the game view emptied, and the opening sound.
    void openInventory();
    // Sets the inventory's mode; the item list is rebuilt for the menu row in the menu or when it
    // is empty, the selection kept within it and the selected item's actions listed.
    void setInventoryMode(InventoryMode mode);
    // One key press on the inventory (key code -1 for a command without a key), with the accept
    // and back commands: the mode's rules, the item actions and the save dialog.
    void handleInventoryInput(std::int32_t key, bool accept, bool back);
    // The carried items of a category in item id order, each with its count text.
    std::vector<InventoryListEntry> buildInventoryItemList(std::int32_t category) const;
    // Combines two items by the screen's combination rows, or separates one (the same item
    // twice) into the two it was made of. The result item, or -1 with nothing changed.
    std::int32_t combineItems(std::int32_t itemA, std::int32_t itemB);
    // The list rebuilt for the menu row, the selection kept within it, mode Items.
    void refreshInventoryItems();
    // One key of the save dialog: the slot list, the overwrite question and the result.
    void handleSaveDialogKey(bool up, bool down, bool accept, bool back);
    // Back to the game view: the hero's hand pose by the items carried, the models emptied, the
    // camera view entered again and the scene's textures handed back.
    void leaveInventory();
    // Plays the refusal sound and shows `text` for 5000 ms.
    void showInventoryMessage(const std::string& text);
    // The sound of that index of the loaded inventory screen's bank.
    void playInventorySound(std::int32_t index);
    // An item's texts, read once per run; unreadable texts give the name "Item " and the id.
    const ItemTexts& itemTexts(std::int32_t item);

    // The front end's screens (world/front_end.cpp).
    //
    // The common tail of every screen change: no start fade, the menu's input and idle times now,
    // the use latch set (the accept that closed a screen does not act in the game), the pointer
    // and the left button read again, and the menu atlas handed to the 2D layer.
    void resetMenuInput();
    // Switches the screen type. Playing resumes the paused sounds, hands the 2D layer the menu
    // atlas when the front end is loaded (the in-game texts use its fonts), else the 8 x 8 font
    // point-sampled, and empties the overlay quads; the other screens get the menu atlas.
    void setScreenType(ScreenType type);
    // One input of the front end: a key code (257 the right mouse button, -1 none), the accept
    // and the back commands. Runs the current screen's rules; false only when the user confirmed
    // quitting.
    bool handleMenuKey(std::int32_t key, bool accept, bool back);
    // The mouse on the front end's screens (world/front_end_mouse.cpp), once a frame: hovering a
    // label selects it, a hero's half chooses that hero and a controller row takes the row; a
    // click accepts what it hits (and accepts the slider and the credits anywhere); the right
    // button is the key 257 while the controller setup waits for a key. A move of more than 8
    // pixels counts as activity. False when a click confirmed quitting.
    bool handleMenuMouse();
    // The same rules for a pointer sampled by the caller.
    bool handleMenuMouse(const MenuPointer& pointer);
    // The pointer over the picture, the desktop pointer and both buttons, as the platform and the
    // renderer see them now (the buttons are always up in test mode).
    static MenuPointer readMenuPointer();
    // The credits: the title music stops unless a game runs, the credits' sound ("Dialog/
    // Ashcombe.wav", looked up once per run) plays, and the text starts below the screen.
    void startCredits();
    // Leaves a running game for the main menu with New Game selected: music and sounds stop, the
    // hero's script control and the fades end.
    void returnToMainMenu();
    // Replaces the movie queue by `movies`, to be followed by `followUp`; a movie still open is
    // closed by the next frame.
    void queueMovies(std::vector<MovieEntry> movies, MovieFollowUp followUp);

    // The in-game menu (world/in_game_menu.cpp).
    //
    // One input of the in-game menu, decoded by `handleMenuKey`: the key code (-1 none), accept,
    // back and the four directions. Ignored while the panel slides; moves the row, changes the
    // volumes and the video options, rebinds keys, changes pages, resumes the game or leaves it
    // for the main menu, with the sounds of "menu\ingame2.". Always true.
    bool handleInGameMenuKey(std::int32_t key, bool accept, bool back, bool up, bool down, bool left, bool right);

    // The movie queue (world/movie_queue.cpp).
    //
    // Opens the first playable movie of the queue (its number in `movieList`, the file with ".bik"
    // in "movies"), dropping the entries before it that are not in the list or do not open; the
    // renderer's layers are emptied for it and the game's sounds frozen (a script's movie) or the
    // music and looping sounds stopped (the others). False when the queue has no playable movie.
    bool startNextMovie();
    // The movie layer, first of every pass: queues a script's movie request, opens the next movie,
    // shows its frame centred in the picture, skips it on Use, Confirm or a click after 300 ms
    // (skippable movies) or on Back (the rest of the queue too), and runs the follow-up when the
    // queue has played out. True when it took the frame.
    bool updateMovieSequence(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& commands);
    // Empties the 2D layers, shows the loading caption and draws that frame at once, before a
    // saved or new game is loaded.
    void clearScreenForLoading();

    // The option screens (world/menu_options.cpp).
    //
    // One step of a video option (0 display, 1 resolution, 2 antialiasing, 3 shadows, 4 frame
    // rate, any other vertical sync; `step` +1 or -1, ignored by the toggles): the window takes
    // a display change and a resolution change in a window, the renderer the whole settings, and
    // the settings are written (a failed write keeps the change for the run).
    void changeOption(std::int32_t option, std::int32_t step);
    // The menu's copies of the video settings, and the text of the resolution: the picture's size
    // (the window's when the desktop is unknown), after "Screen" for the desktop's own height.
    void syncOptionsFromSettings();
    // The controls texts of the settings' bindings, in KeyAction order: the primary key's name,
    // then "," and the secondary's when it has one.
    void buildBindingTexts();
    // The settings' bindings become live and are written, and the controls texts rebuilt.
    void applyKeyBindings();
    // The controller setup's row (0..11, an action) takes the key in the settings' bindings;
    // false when the key is refused.
    bool rebindKey(std::int32_t row, std::int32_t key);

    // Voice lines (world/voice_lines.cpp).
    //
    // Says a line of the index for the level scripts and the puzzle screens: the line playing now
    // stops and this one plays at full level in the Dialogue group (`voiceHandle` -1 when it gives
    // no sound or no mixer voice is free). The play log says "voice <line> <override file>", with
    // " said by <letter>" for a hero's dialogue file, or "voice <line> (xa)" for a line without an
    // override, whether it sounds or not. `voiceHero` is the line's hero letter, `voiceSpeaker`
    // nobody and `voiceFromScene` false; a scene's voice (`ViewerRadio::playVoiceLine`) sets them
    // after.
    void playVoiceLine(VoiceLine line);
    // The sound of a line played for the first time: its override when it loads, else its archive
    // entry decoded; -1 when neither gives a sound, with one play-log line naming the file (the
    // archive and entry) and the reason. A line outside the index gives -1 without a word.
    std::int32_t loadVoiceSound(VoiceLine line, const std::string& wavPath);
    // Whether the line said last still plays.
    bool isVoicePlaying() const;
    // The pitch of the line said last in hertz, measured once per sound (`voicePitches`); 0
    // without a sound or when none was found.
    float voicePitch();
    // "voice said by <who> (<reason>, pitch <hertz> Hz)" for `voiceSpeaker`: "the hero", "the
    // scene's character <n - 1>", "the level's thing <n - 1000>" or, for a negative value,
    // "nobody seen"; the pitch truncated to whole hertz.
    void logVoiceSpeaker(const std::string& reason);

    // Saved games (world/saved_games.cpp).
    //
    // Writes the running game as the save `name` ("quick" or "save%02d"): the level's objects and
    // creatures are stored into the progress first. False, and the play log says why, when no
    // hero is placed or the file could not be written (the old file is then as it was).
    bool saveGame(const std::string& name);
    // The quick-save key, at `now` (the main loop's clock, ms). Within 6000 ms of the previous one
    // nothing happens. Otherwise one save item (126) is taken and the game saved as "quick"; the
    // quick-save text for the items left becomes the quick-save message and the scripts' message
    // on screen. Without a save item nothing is saved and the text says so. A save that fails
    // gives the item back where it was and shows no text.
    void quickSave(std::uint64_t now);
    // Takes the quick-save message off the screen once more than 5000 ms have passed since the
    // quick save; the scripts' message only while it still is that message.
    void expireQuickSaveMessage(std::uint64_t now);
    // Replaces the running game by the save `name`. A save that is refused, or whose hero or level
    // the game does not have, changes nothing: false, and the play log says why.
    bool loadGame(const std::string& name);
    // The inventory's save dialog: the slots that hold a save with their labels, then up to four
    // free slots. A slot whose file is there but refused is neither listed nor free.
    void openSaveScreen();
    // The load menu: its list (the quick save first, then every slot that can be loaded) and the
    // change to it with the first save selected.
    void openLoadScreen();
    // The name of a level: its text in the inventory screen file, else "Level " and the number.
    std::string levelName(std::int32_t levelNumber) const;

    // New game (world/new_game.cpp).
    //
    // Starts the story for hero 0 or 1: the hero's start level (132 for hero 1, 30 for the other;
    // the first level when the game has no such level), a fresh progress, no sounds, no music and
    // the hero's starting items. A hero that was not built plays as the first hero.
    void startNewGame(std::int32_t hero);
    // The starting items of hero 0 or 1, taken with the script player's hero weapons; the current
    // hero holds the empty right hand, or for hero 0 weapon item 94 with a full clip.
    void giveStartingItems(std::int32_t hero);

    // Heroes and model variants (world/heroes.cpp).
    //
    // The ammunition picture ("BALLES") of each weapon of both heroes into the menu atlas, when the
    // front end built one: weapon n of hero h at (1600 + 40 n, 600 + 40 h), named "BALLES_" + the
    // hero word + n. A picture that does not fit is cut at the atlas's edges.
    void loadWeaponModels();
    // Builds a hero from the model file `modelName` of level 1 (its object with the most points),
    // its hand and model variants and its weapon table, and appends it; nothing when the file
    // gives no object.
    void addHero(const std::string& modelWord, const std::string& modelName, const std::string& heroWord);
    // Appends a variant for every name whose model file gives at least one object.
    void loadModelVariants(const std::vector<std::string>& names, std::vector<ModelVariant>& out) const;
    // The inventory item of the current hero's weapon; -1 when there is none.
    std::int32_t currentWeaponItem() const;
    // Puts the weapon of an inventory item into the current hero's hand, or away when it is the
    // weapon held now. False when no weapon row of the item leads to a variant.
    bool holdWeaponItem(std::int32_t item);
    // The model that speaks a voice line: 0 the current hero's; while a level is loaded, 1-999 the
    // level model of scene character index - 1 (none while it is hidden, state 5), 1000 and above
    // that of level object index - 1000 when it is shown and drawn as a model (flag bit 2). Null
    // when there is no such model.
    const Model* modelOfCharacter(std::int32_t character) const;

    // Lights of the scene (world/scene_lights.cpp).
    //
    // The lights that property animations drive, at their places: the weapon's fire light, each
    // thrown weapon's light, the three further fire lights and each creature's light at its eye
    // height. The list is kept in `lightSources` until the next call.
    std::span<const LightSource> collectLightSources();
    // The frame's lights of the models, none while the camera view is not ready: the level's lamps
    // in their lit or unlit colour, the scripted flash at the world's origin, the light sources,
    // the level's light points that are on, and the glow at the hero while his lamp is lit. The
    // list is kept in `sceneLights` until the next call.
    std::span<const SceneLight> collectSceneLights();
    // The flashlight from the hero's hand bone: `lampLight` and, while the lamp is lit and its hand
    // light has a flare, the halo (a second one through the view matrix, cut to the glass).
    void updateFlashlight(const Hero& hero, std::span<const Matrix4> boneMatrices);
    // `heroLight`: on while the lamp is lit and the pose has four matrices, above bone 3.
    void updateHeroLight(std::span<const Matrix4> boneMatrices);
    // The frame's light level, spot light, glass, point lights, halo quads, effect atlas and
    // sprites (particles, then glints) to the renderer.
    void submitSceneEffects();
    // Builds the effect atlas from the hand light and the sprite set and hands it to the renderer,
    // unless it was built from an equal light and as many sprites and is not stale.
    void buildEffectAtlas(const HandLight& light, std::span<const std::shared_ptr<const EffectDefinition>> spriteSet);
    // The hand light of the current hero's hand variant; an empty one when there is none.
    const HandLight& heldHandLight() const;

    // Sprites of the scene and the effects fed near the floor (world/scene_sprites.cpp).
    //
    // The frame's particles as sprites, into `sprites`: none unless the camera view is ready and
    // the atlas has a rect per definition; else every running effect in the order the game draws
    // them (the level's, the weapon's two lists, each thrown weapon's flight then explosion, the
    // creatures' and objects', the falling particles while on, the hero's steps, the creatures'
    // steps slot by slot of both sets, the hero's wading).
    std::span<const SpriteQuad> collectSprites();
    // Appends the glints of the objects that can be picked up (flag 0x40: only in the lamp's beam).
    void addObjectGlints(std::vector<SpriteQuad>& list);
    // Leads the hero's step effects to where his parts touch the effects' floor 230 ms ahead, or
    // starts the wading effect at his hips when they are under it; advances all four.
    void updateHeroEffectEmitters(const Hero& hero, std::span<const Matrix4> boneMatrices, float elapsedMs);
    // Advances a creature's six step effects and starts those of its set (the second with the
    // creature's step-set flag) where its parts touch the effects' floor.
    void updateActorEffectSlots(const LevelActor& actor, ActorEffects& record, std::int32_t ms);

    // The frame's draw list (world/scene_items.cpp, world/scene_collectors.cpp).
    //
    // Appends the current hero's items (`buildPosedParts` on `heroBoneMatrices`, the muzzle flash
    // while the fire light shows), its body's jaw moved by lip sync, and places them at the hero;
    // none behind a close-up that has been shown for two seconds. Needs a current hero.
    void collectHeroItems(SceneDrawList& list);
    // Whether the hero is hidden behind the close-up of an examined object that has been shown
    // for two seconds (and is not closing).
    bool closeUpHidesHero() const;
    // The items list[first, count) placed at the hero: turned by its heading, at its place, casting
    // a shadow onto its floor, with their models' texture bases.
    void placeHeroItems(SceneDrawList& list, std::size_t first);
    // Appends an item for every shown object of the loaded level that is drawn as a model (flag
    // bit 2) from a level model, posed by its animation state, placed by its three angles, with
    // the look its part animations gave it (a new item's look when it has no effect record); an
    // object whose look is hidden is left out.
    void collectObjectItems(SceneDrawList& list);
    // Appends, while the level is loaded, an item for every active creature drawn from a level
    // model whose look is shown (a creature without an effect record is), posed by its animation
    // state or, before it holds a pose, by its first animation at the `clock` (a first animation of
    // length 0 leaves it at rest), turned by its heading and casting its shadow; then, when the
    // level has a model 5, that model where each creature's death effect runs and shows, at its
    // first animation's elapsed time, turned by the effect's heading, without a shadow.
    void collectActorItems(SceneDrawList& list);
    // Appends, while the level is loaded, an item for every scene character that is not hidden
    // (state 5) and is drawn from a level model: posed by its animation state, turned by its
    // heading, casting its shadow, its jaw moved by lip sync as speaker 1 + its index.
    void collectSceneCharacterItems(SceneDrawList& list);
    // Appends an item for every thrown weapon in flight or lying whose variant has a thrown model:
    // that model at rest at the weapon's place, its y axis along the weapon's velocity (along world
    // y when slower than 1e-6 or not a number), drawn additively, without a shadow.
    void collectAnimatedPartItems(SceneDrawList& list);
    // Appends a beam from `weaponPoint` to each of the frame's shot targets more than 1 unit away,
    // while the current hero's model variant has its second model: that model at the fire time in
    // its first animation (mod its length, at least 1), its z axis pointing at the target and
    // stretched so that 200 of its units reach it; drawn additively, without a shadow.
    void collectWeaponEffectItems(SceneDrawList& list);
    // Appends the examined object's model in the hero's hands, at the hero's place and heading,
    // its animation (the hero's script animation when the model has it, else its own current one)
    // advanced by 16 ms whatever the frame's length. An examination that has been closing for
    // 2000 ms ends instead (`examinedObject` -1) and adds nothing.
    void collectExaminedObjectItems(SceneDrawList& list);
    // Appends the received item's model (its slot loaded, shown and the view ready) in front of the
    // camera, centred on its bounding box, flying in from three times its distance over 500 ms and
    // turning 60 degrees a second about its y axis, which points up on the screen; lit from the
    // camera at 128/255, without a shadow. A model without points adds nothing.
    void collectCloseUpItem(SceneDrawList& list);
    // The weapon's point in the world (`weaponPoint`), from the current model variant hanging on the
    // hero's right hand bone: the middle of its second model's points, else its point farthest
    // from the hand (the first of equals). Unchanged without a valid variant, bone or points.
    void updateHeroPartPoint(const Hero& hero, std::span<const Matrix4> boneMatrices);
    // Lip sync (world/lip_sync.cpp). While the lipsync setting is on and a voice line plays, the
    // item of its speaker (0 the hero, 1 + index a scene character, 1000 + index a level object)
    // gets its jaw opened by the line's loudness at its playback time: its points get the jaw
    // turned and the lip copies appended, and its model becomes the rig's copy. A scene's line
    // whose speaker the table does not give is guessed first (once, logged "guessed"); any other
    // line is the hero's when the letter of its dialogue file is his. With the mouth closed, or
    // without a rig, the item stays as posed.
    void applyLipSync(const Model& model, std::span<const Matrix4> boneMatrices, SceneDrawItem& item,
                      std::int32_t speaker);
    // The mouth rig of `model`, built on first use and again when its point count changes; null
    // when no template matches or the rig has no parts.
    const MouthRig* mouthRigFor(const Model& model);
    // The model whose mouth rig owns `model`, a lip-sync copy; `model` itself when no rig owns it.
    const Model* modelOfMouthRig(const Model* model) const;
    // Who says the scene's line that the speaker table does not know (`voiceSpeaker`), from what
    // the line's scene did to the hero, a scene character or a level object, the voice's pitch
    // against the mouth rigs' letters and pitches, and the speaker of the line before.
    void guessVoiceSpeaker();
    // The scene model list, whose textures the renderer holds one model after the other.
    std::vector<const Model*> collectSceneModels() const;
    void collectSceneModels(std::vector<const Model*>& out) const;
    // Where the textures of `model` start in the renderer's texture list: the sum of the texture
    // counts of the models before it in the scene model list; 0 when it is not listed.
    std::int32_t modelTextureBase(const Model* model) const;
    // Hands the renderer the textures again when the scene model list is no longer the one it was
    // given.
    void refreshModelTextures();
    // Keeps the scene model list in `uploadedModels` and hands the renderer the textures of all of
    // its models in order.
    void uploadModelTextures();

    // Puzzle screens (world/puzzle_models.cpp).
    //
    // The open puzzle's models to the renderer, every frame: empty model geometry when it has no
    // placements, models or camera; else the textures of all its models when the renderer does
    // not hold this model list's yet, the focal length of its first camera, no ambient light and
    // the lit geometry of its placements (`buildPuzzleModelGeometry`).
    void drawPuzzleModels();

    // Screen effects (world/screen_effects.cpp).
    //
    // The swaying front-end mesh of `menuModel` after `elapsedMs` more of its sway (see
    // render/screen_effects.h), kept in `menuMeshQuads`; empty without the model or its texture.
    std::span<const SpriteQuad> buildSwayingMenuMesh(std::int32_t elapsedMs);
    float menuSwayPhase = 0.0f;                // within 0 .. kMenuSwayPeriod
    std::vector<SpriteQuad> menuMeshQuads;     // the last mesh, reused frame after frame
    std::vector<MenuMeshPoint> menuMeshPoints; // the menu model's points on the picture
    // One world frame of the fade, the shake and the bands, each handed to the renderer, and the
    // examination clock while an object is examined.
    void updateScreenEffects(float elapsedMs);

    // The HUD (world/hud.cpp).
    //
    // Advances the health bar's sweep clock by `elapsedMs` at the speed of the hero's health, on
    // every call; then, while the hero aims a weapon in the player's hands (a current hero, a
    // front end, a weapon numbered 0 or more, Aim held, the scripts not leading, no radio scene,
    // an aiming state, no question, message or unfinished picture of the level scripts), appends
    // the weapon's cartridges as bitmaps of the menu atlas and the health bar to `list`.
    void drawHud(std::vector<OverlayQuad>& list, std::int32_t elapsedMs);
    // Whether the HUD shows this frame (the conditions above).
    bool hudShown() const;
    std::int32_t hudSweep = 0; // the health bar's sweep clock, modulo kHudSweepWrap

    // Puzzle screens in the game (world/puzzle_screen.cpp).
    //
    // The HeldInput word of the picture and puzzle screens, from `heldInputSource`.
    std::uint32_t readHeldInputMask() const;
    // Resets `puzzle` for `name` and loads it: the screen file of the name without its leading
    // '\' and '/' (a name the shared name check refuses counts as unreadable), its data block, and
    // its models when it places any (unreadable models leave none); then the puzzle starts with
    // the two values. False when the file or its block cannot be read.
    bool openPuzzleScreen(const std::string& name, std::int32_t value1, std::int32_t value2);
    // The puzzle layer of the main loop, once a frame in the game. While the level scripts' puzzle
    // request is pending it opens the screen (on failure "Puzzle screen <name> could not be read"
    // on standard error and the request's two values go back as the results), runs the puzzle's
    // frame with the held input and the time since its previous frame (at most 100 ms), plays its
    // sounds and voice line, reports each missing native once per open on standard error, and
    // draws its picture and models or, when it has finished, hands its results to the scripts
    // and sets the use latch. True when it took the frame. Once the request is no longer pending
    // an open screen closes, and the world's model textures and view come back.
    bool updatePuzzleScreen();
    // Closes the open puzzle: its models go, and the renderer gets the world's textures and the
    // current view again.
    void closePuzzleScreen();
    // The tools panel (world/tools_panel.cpp).
    //
    // One frame of the F1 tools panel with the pass's newly pressed keys and commands; true while
    // the panel takes the frame. ToolsPanel opens it when the front end is loaded (in the game view
    // every sound pauses); Forward and Back keys move the selection, a Use key, Confirm or a click
    // on a row accepts it: HD backgrounds and lip sync flip and are written to the settings, the
    // export starts, Close closes. ToolsPanel and Back close it too (in the game view the sounds
    // go on and the use latch is set); the frame that closes it is still the panel's, so that the
    // keys that closed it do not act in the layer below.
    bool updateToolsPanel(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& commands);


    // The book reader (world/book.cpp).
    //
    // Opens the notebook of the inventory screen's hero with the noted texts, or the document
    // `name`. A failure leaves the screen as it was, writes "book <name or notebook> not shown:
    // file <detail>, <n> pages" and plays the inventory's refusal sound; it also ends the script's
    // claim (`bookFromScript`). Otherwise the 2D and 3D layers are emptied and the reader shows
    // its first page on its own atlas.
    void openBook(const std::string& name, bool notebook);
    // The current page to the renderer: its picture ("\book\" and the page's picture name)
    // or black behind it, and its quads.
    void showBookPage();
    // One key press of the reader: Left and Right turn pages when there is one that way; accept,
    // back or the Inventory key close it, back to the game view when a script opened it, else
    // back to the inventory in the mode it had.
    void handleBookInput(std::int32_t key, bool accept, bool back);

    // Item models (world/inventory_models.cpp).
    //
    // Makes the slot hold the model of `item` ("item/IT3D_" and the id): nothing when it already
    // holds that item, loaded or not; else it is emptied and, for an id of 0 or more, given the
    // first model of the file. A model that cannot be read leaves it empty, and is not read again
    // until the slot is asked for another item. The renderer is handed this slot's textures again
    // when next shown.
    void loadItemModel(std::size_t slot, std::int32_t item);
    // The items the level scripts gave since the last call, in the game view after the world
    // step: each in turn becomes the item-taken text (for its count) and the received item's
    // model, shown close up from its arrival (when the model loaded), with the scene's textures
    // handed again. The close-up ends once the text has left the screen.
    void announceReceivedItems();
    // The inventory's 3D layer of a frame: empty geometry for None and for a slot without a model
    // or without points; else the slot's model (for WeaponPreview the preview slot is first asked
    // for `currentWeaponItem`), its textures handed when the shown slot changed, `previewAngle`
    // turned by `elapsedMs`, placed at the examined item's or the preview's place, with focal
    // length 600 and the screen's ambient light.
    void drawItemModel(ShownItemModel shown, float elapsedMs);
    // Turns and zooms the examined item (`inventoryModelView`: yaw, pitch and zoom) by the keys
    // and gamepad buttons held for `elapsedMs`.
    void turnExaminedItem(float elapsedMs);
    // The inventory screen's 3D layer by its mode: nothing in the save dialog, the examined item
    // while its text is shown, else the held weapon's preview.
    void drawInventoryItemModel(float elapsedMs);
    // The scripts' texts on screen and their picture (world/script_texts.cpp).
    //
    // The frame's caption, message box or question, or item-taken text: typed out and laid out
    // in the front end's fonts, or without a front end as a plain box in the 8 x 8 font, and
    // handed to the renderer as the overlay quads.
    void drawScriptTexts();
    // The picture the level scripts ask for, in place of the game view: true while it takes the
    // frame. It appears when its name differs from the one shown (an unreadable one is dismissed
    // at once), is dismissed by its keys once they were seen up, by its time-out, or for a
    // picture that does not wait by Use or the close of the text over it; the frame after the
    // request ends the game view comes back.
    bool showPicture(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& commands);
    ScriptTextDisplay scriptTexts;
};

} // namespace duskward
