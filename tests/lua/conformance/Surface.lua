-- The classes and members the scripts may call, one row per class, as the shell must offer them.
--   fn:     functions in the class table (methods and statics: `Cls.f` / `obj:f()`)
--   svar:   static variables `name=r|rw` (read on the class table; r refuses writes)
--   var:    instance variables `name=r|rw` (read on an object from `get`)
--   const:  class constants (plain values in the class table)
--   new:    true when the class has "New" (and only then)
--   get:    makes or finds an object of the class, for `var`
-- A class not bound yet goes in EXPECTED_MISSING below, not here; its row is added when it lands.
local S = {}

S.rows = {
    {"GameStart", fn = "PayCallBack"},
    {"AppConst", new = true, svar = "DebugMode=rw LuaBundleMode=rw AppName=r ExtName=r AssetDir=r PlaySpeed=rw Version=rw RemoteVersion=rw IsShowFps=rw channel=rw osDir=rw AppRoot=r WebUrl=r NetAvailable=r IsWifi=r"},
    {"Global", new = true, fn = "GetHeroCardOffY", svar = "isUseThirdLogin=rw DEFAULT_HEIGHT=rw ManualHeight=rw ManualWidth=rw SystemTimeMs=rw SystemBeginTimer=rw"},
    {"GameConfig", new = true, fn = "defaultBrown getStarLvColor GetQualityColorUint GetQualityColorName isFunOpen", svar = "isCheckResource=rw isLocalTest=rw isLoadLocalCsv=rw rechargeUrl=rw _port=rw version=rw standard_version=rw vesion_limit=rw downloadUrl=rw version_test=rw qq=rw qqQun=rw useGm=rw sendQueCd=rw jumpFight=rw compress=rw showFps=rw imageDecode=rw fightPreLoadEffect=rw BUTTON_SOUND_DEFAULT=rw BUTTON_SOUND_MAIN=rw BUTTON_SOUND_CLOSE=rw BUTTON_SOUND_TAB=rw GetScreenHightDeuRatio=rw g_fElementScaleRatio=rw g_fScaleX=rw g_fScaleY=rw standSize=rw FunStateDict=rw ip=rw port=rw curServerId=rw GREEN=r GREEN2=r YELLOW=r Gray2=r"},
    {"FightToLua", new = true, fn = "UncompressString"},
    {"NetMessage", new = true, fn = "ToArray WriteByte WriteShort WriteString WriteString2 WriteInt WriteLong WriteBool WriteBytes ReadBool ReadString3 ReadString ReadString2 ReadBytes ReadInt ReadLong ReadUShort ReadShort ReadByte ReserveArray", var = "memStream=r", get = function() return NetMessage.New() end},
    {"Game.NetManager", new = true, fn = "setStateChangeCall send Init RegisterHandler RegisterErrorCode RegisterReceiveMsgHandler HandleMessage ParseMsg Register Remove Update OnSocketReceiveError ConnetServer CloseSocket getIsConnet", svar = "CONNECTED_SUCCESS=rw CONNECTED_FAILED=rw DIS_CONNECTED=rw Instance=r", var = "MsgHanlder=r Sender=r", get = function() return Game.NetManager.Instance end},
    {"ResManager", new = true, fn = "LoadPrefab UnloadAssetBundle GetTextureFromResources GetTexture GetTextureFromAssetBundle GetTextureByDefault getCommonImage getAudioClip LoadTxt LoadEffectJsonTxt LoadEffectUIAtlas ClearAllAssetBundle ClearAllCacheAsset ClearUIAtlasCache ClearJsonTxtCache ClearMemory GC LuaGC", svar = "Ins=r", var = "dictJsonMap=rw dictAtlasMap=rw", get = function() return ResManager.Ins end},
    {"ResourceManager", fn = "getTemplateDataFileName updateInitAsset initDB LoadTxtTable LoadTxt LoadDbCsvFromAssetBundle LoadTextureByImage convertImageAssetName RemoveTextureCache ClearAllTextureCache LoadFile2Texture LoadTextureByAssetBundle ClearAllImageAsset ClearImageAsset LoadEffectAsset UnLoadEffectAsset UnLoadAllEffectAsset GetPathPrefix LoadAssetBundle GetTargetFolder GetOSName isIOS isAndroid isAndroidPhone handleAssetBasicZip", svar = "assetUrl=r file_asset_config=r KeyTemplateData=r notice_txt=r resource_url=r resource_url22222=r key_local_zip_code=r yun_zip_code=rw Instance=rw ASSET_URL_ROOT=r file_server_list=r", var = "isReady=rw LocalCachePath=r", get = function() return ResourceManager.Instance end},
    {"CompressionHelper", new = true, fn = "UncompressString Compress Decompress UnZipFile"},
    {"MyColor", new = true, fn = "Make Make2", var = "R=rw G=rw B=rw A=rw Value=r", get = function() return MyColor.New(1, 2, 3, 4) end},
    {"SDKCommon", new = true, fn = "Init Login Logout Pay Release Exit EnterPlatform ZJPay SetRoleData PayCommon TrackEvent"},
    {"PayUtil", new = true, fn = "Init Pay"},
}

-- Listed for the scripts but not bound yet: each is reported, none fails the run.
S.EXPECTED_MISSING = {
    "LuaBaseGUI", "LuaBridge.LuaBridgeBehaviour", "LuaBridge.LuaBridgeValues",
    "UIManager", "UIHelper", "UILuaScroller", "LuaLoopScrollItem", "SimpleButton", "MyButtonPlaySound",
    "TransformHelper", "AlphaTweenLoop", "Bezier",
    "EffectData", "AnimationAction", "ActionPlayer", "ActionQueue", "AnimationManager", "CardActionData",
    "CardActionMonobehavior",
}

return S
