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
    {"EffectData", new = true, fn = "getFrameTime replaceImage handleReplaceCache getTotalKeyFrameNum MakeFightEffect MakeWarcraftEffect MakeUIEffect MakeEffect ClearActionListCache getKeyFrameCount loadEffectKeyFrameCount ResetActions", svar = "Fms_defalut=rw", var = "effectName=rw effectJson=rw atlas=rw fms=rw isLoop=rw depth=rw actionList=rw maxKeyFrameCount=rw replaceCache=rw offX=rw offY=rw", get = function() return EffectData.New() end},
    {"AnimationAction", new = true, fn = "GetKeyFrameCount getKeyFrameIndex", var = "actionName=rw actionIndex=rw totalFrame=rw frameDict=rw listFrame=rw isReplaceByTexture=rw replaceTexturePath=rw", get = function() return AnimationAction.New() end},
    {"ActionPlayer", fn = "Reset resetDepth Play Stop", var = "onComplete=rw OnKeyFrame=rw onEnterFrame=rw action=rw currentFrame=rw isLoop=rw mActive=rw depth=rw sprite=rw atlas=rw uiTexture=rw isPlaying=r framesPerSecond=rw frames=r loop=rw justAction=rw", get = function() return GameObject.New("player"):AddComponent("ActionPlayer") end},
    {"ActionQueue", fn = "InitData SetKeyFrameCallback SetOnEnterFrameCallback resetDepth Restart ToPool DoDestroy", var = "effectData=rw preSetAtlas=rw atlas=rw listPlayer=rw listAnimationAction=rw maxKeyFrame=rw", get = function() return GameObject.New("queue"):AddComponent("ActionQueue") end},
    {"AnimationManager", new = true, fn = "ClearEffectPool PutEffectToPool GetEffectGo PlayEffect Play PlayByData playGodArmEffect GetCardActionData Prewarm GetPoolStats", svar = "Instance=r", var = "dictEffectPool=rw", get = function() return AnimationManager.Instance end},
    {"EffectPoolStats", var = "created=r alive=r pooled=r reused=r missed=r prewarmed=r", get = function() return AnimationManager.Instance:GetPoolStats() end},
    {"CardActionData", new = true, var = "actionData=rw loop=rw onFinish=rw onKeyFrame=rw fms=rw", get = function() return CardActionData.New() end},
    {"CardActionMonobehavior", fn = "GetAnimationAction", var = "listAnimation=rw", get = function() return GameObject.New("card"):AddComponent("CardActionMonobehavior") end},
    {"LuaBaseGUI", fn = "Awake Start OnDestroy BindLua", var = "onAwake=rw onStart=rw onEnable=rw onDisable=rw onDestroy=rw", get = function() return GameObject.New("gui"):AddComponent("LuaBaseGUI") end},
    {"LuaBridge.LuaBridgeBehaviour", fn = "Clear GetMethodsMap GetMethodID Awake Start OnEnable OnDisable OnDestroy ValidatingCallLuaFunction CallLua CallLuaFunctionVoid CallLuaFunction Dispose CallEnabled", var = "LuaInstance=r LuaBridgeValues=r LuaClass=rw LuaClassRoot=rw JsonParam=r Events=rw", get = function()
        -- The scripts' factory of behaviour tables (docs/ui.md); LuaInstance asks it on first read.
        if not createBehaviour then function createBehaviour(bridge) return {} end end
        return GameObject.New("bridge"):AddComponent("LuaBridgeBehaviour")
    end},
    {"LuaBridge.LuaBridgeValues", new = true, fn = "Get Set Contains GetFieldCount Dispose", var = "Fields=r Values=r Types=r", get = function() return LuaBridge.LuaBridgeValues.New() end},
    {"UIManager", fn = "GetLayer GetBottomLayer GetMainUILayer GetTopLayer GetPopLayer MakeUIElemnt MakeUI ShowUIRetLuaIns ShowUI AddUI CreteUILuaIns GetUIFont GetUIAtlas GetUI GetLuaBaseGUI Destory HideUI CloseUI DestoryAllPanel DestroyGo", svar = "Instance=r", const = "SOURCE_BAG SOURCE_FORMATION SOURCE_TIP SOURCE_OTHER"},
    -- The toolkit's font component, as UIManager:GetUIFont gives it.
    {"UIFont", var = "dynamicFont=rw defaultSize=rw", get = function() return GameObject.New("font"):AddComponent("UIFont") end},
    {"UIHelper", new = true, fn = "GetUIWidget GetTexture GetLabel GetSimpleBtn GetUIInput GetPanel GetLuaBaseGUI GetLuaTable GetScrollView GetLuaScroller AddLuaScroller GetLuaLoopScrollItem AddLuaLoopScrollItem GetSprite GetBoxCollider Instantiate GetTextureInGo GetTextureInTransform FindTextureInGo FindTextureInTransform GetLabelInTransform FindLabelInTransform GetLabelInGo FindLabelInGo GetSpriteInGo GetBoxColliderInGo UncompressString DOLocalPath"},
    {"UILuaScroller", fn = "Reset resetCurrent ClearShow resetScrollPositon setPosition", var = "BaseCellGo=rw CellHeight=rw CellGap=rw DataListLen=rw ScrollPanel=r ScrollView=r currentCellIndex=r", get = function() return GameObject.New("scroller"):AddComponent("UILuaScroller") end},
    {"LuaLoopScrollItem", fn = "Awake Start OnDestroy BindLua SetIndex OnCentered", var = "IsBinding=r", get = function() return GameObject.New("item"):AddComponent("LuaLoopScrollItem") end},
    {"SimpleButton", fn = "enable refresh setState SetImageScale", var = "pressTexture=rw normalTexture=rw scale=rw enPress=rw param=rw action=rw", get = function() return GameObject.New("button"):AddComponent("SimpleButton") end},
    {"MyButtonPlaySound", var = "IsCloseSound=rw tabSound=rw SoundName=rw", get = function() return GameObject.New("sound"):AddComponent("MyButtonPlaySound") end},
    {"TransformHelper", new = true, fn = "Top2Screen Bottom2Screen SetTransformX SetTransformY SetTransformZ SetTransformLocalX SetTransformLocalY SetTransformLocalZ SetTransformLocalAngle AddTransformLocalY AddTransformLocalX SetRectTransformAnchoredPositionX SetRectTransformAnchoredPositionY CopyVectoer ConvertLeftTopToCenter AttachToTarget EyesToTarget AttachToPoint"},
    {"AlphaTweenLoop", fn = "reset", var = "speed=rw min=rw canPlay=rw onAlphCallback=rw", get = function() return GameObject.New("alpha"):AddComponent("AlphaTweenLoop") end},
    {"Bezier", new = true, fn = "GetPointAtTime CreatePath", var = "p0=rw p1=rw p2=rw p3=rw", get = function() return Bezier.New(Vector3.zero, Vector3.one, Vector3.one, Vector3.zero) end},
}

-- Listed for the scripts but not bound yet: each is reported, none fails the run.
S.EXPECTED_MISSING = {
}

return S
