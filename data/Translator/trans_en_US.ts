<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>AccountButton</name>
    <message>
        <source>切换账号</source>
        <translation>Switch user</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>账号管理</source>
        <translation>Accounts</translation>
    </message>
    <message>
        <source>创建新账号</source>
        <translation>New account</translation>
    </message>
    <message>
        <source>登出账号</source>
        <translation>Log out</translation>
    </message>
</context>
<context>
    <name>AccountFaceRecognizeDlg</name>
    <message>
        <source>使用密码</source>
        <translation>Use password</translation>
    </message>
    <message>
        <source>开始注册</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>删除人脸</source>
        <translation>Delete face</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>人脸识别</source>
        <translation>Face login</translation>
    </message>
    <message>
        <source>注册中</source>
        <translation>Registering</translation>
    </message>
</context>
<context>
    <name>AccountFormDlg</name>
    <message>
        <source>原密码</source>
        <translation>Old password</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>确认密码</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>请输入密码！</source>
        <translation>Enter the password!</translation>
    </message>
    <message>
        <source>密码不能为空，请输入</source>
        <translation>The password is empty, enter it</translation>
    </message>
    <message>
        <source>两次输入的密码不一致，
请确认并重新输入</source>
        <translation>The two passwords differ,
check and enter them again</translation>
    </message>
</context>
<context>
    <name>AccountManager</name>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>管理员</source>
        <translation>Administrator</translation>
    </message>
    <message>
        <source>初级管理员</source>
        <translation>Junior administrator</translation>
    </message>
    <message>
        <source>厂家</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>管理员未进行人脸注册，
请管理员先通过密码登录进行注册</source>
        <translation>The administrator has no face,
log in by password to register it</translation>
    </message>
    <message>
        <source>该账号权限不足，请登录其他账号再进行操作</source>
        <translation>This account lacks the permission, log in with another account</translation>
    </message>
    <message>
        <source>该账号(%1)没有此操作的权限，
请选择其他账号</source>
        <translation>Account (%1) lacks this right,
choose another account</translation>
    </message>
    <message>
        <source>请输入厂家参数</source>
        <translation>Enter the manufacturer code</translation>
    </message>
    <message>
        <source>账号数据保存失败，
请检查存储设备</source>
        <translation>Account data not saved,
check the storage</translation>
    </message>
    <message>
        <source>该账号正在删除，
修改未保存</source>
        <translation>This account is being deleted,
the change is not saved</translation>
    </message>
    <message>
        <source>该账号已不存在，
修改未保存</source>
        <translation>This account no longer exists,
the change is not saved</translation>
    </message>
    <message>
        <source>该账号已经存在，
未创建</source>
        <translation>This account already exists,
it is not created</translation>
    </message>
    <message>
        <source>账号文件已损坏，已另存为
%1，
账号已恢复为出厂设置！</source>
        <translation>The account file was damaged and kept as
%1;
the accounts are back to the factory settings!</translation>
    </message>
    <message>
        <source>账号文件被占用或无法读取，
需要登录的操作将被拒绝，
请重启设备！</source>
        <translation>The account file is in use or unreadable;
operations that need a login are refused.
Please restart the device!</translation>
    </message>
    <message>
        <source>成功登录</source>
        <translation> logged in</translation>
    </message>
    <message>
        <source>成功登出</source>
        <translation> logged out</translation>
    </message>
    <message>
        <source>人脸识别模型缺失，
无法使用人脸登录</source>
        <translation>The face model is missing,
face login is unavailable</translation>
    </message>
    <message>
        <source>多次识别失败，是否使用密码登录</source>
        <translation>No face recognised many times,
log in by password?</translation>
    </message>
    <message>
        <source>未识别到人脸</source>
        <translation>No face found</translation>
    </message>
    <message>
        <source>识别到多个人脸，多余的人请退出画面</source>
        <translation>Several faces: one person only, please</translation>
    </message>
    <message>
        <source>未识别到对应的账户</source>
        <translation>No matching account</translation>
    </message>
    <message>
        <source>识别到账户（%1）</source>
        <translation>Account recognised (%1)</translation>
    </message>
    <message>
        <source>人脸相机通讯失败，现已重新连接</source>
        <translation>The face camera link failed
and is connected again</translation>
    </message>
</context>
<context>
    <name>AccountManagerDlg</name>
    <message>
        <source>参数设置</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>功能设置</source>
        <translation>Functions</translation>
    </message>
    <message>
        <source>相机设置</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>创建新账号</source>
        <translation>New account</translation>
    </message>
    <message>
        <source>账号</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>角色</source>
        <translation>Role</translation>
    </message>
    <message>
        <source>最后登录时间</source>
        <translation>Last login</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>编辑账号</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>人脸信息</source>
        <translation>Face</translation>
    </message>
    <message>
        <source>删除人脸</source>
        <translation>Delete face</translation>
    </message>
    <message>
        <source>权限设置</source>
        <translation>Permissions</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>未识别到相机，请切换登录方式</source>
        <translation>No camera found,
use another login method</translation>
    </message>
    <message>
        <source>账号名称含有不允许的字符或过长，
无法登记人脸</source>
        <translation>The account name has a forbidden
character or is too long: no face can be registered</translation>
    </message>
    <message>
        <source>确定要删除该账号人脸数据吗？</source>
        <translation>Delete this account's face?</translation>
    </message>
    <message>
        <source>确定要删除该账号吗？</source>
        <translation>Delete this account?</translation>
    </message>
    <message>
        <source>未识别到相机，无法设置</source>
        <translation>No camera found, nothing to set</translation>
    </message>
    <message>
        <source>未识别到人脸</source>
        <translation>No face found</translation>
    </message>
    <message>
        <source>识别到多个人脸，多余的人请退出画面</source>
        <translation>Several faces: one person only, please</translation>
    </message>
</context>
<context>
    <name>AccountParamDlg</name>
    <message>
        <source>启用人脸识别</source>
        <translation>Face login</translation>
    </message>
    <message>
        <source>启用密码</source>
        <translation>Password login</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>AccountPassWordDlg</name>
    <message>
        <source>请输入密码！</source>
        <translation>Enter the password!</translation>
    </message>
    <message>
        <source>账号</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
</context>
<context>
    <name>AccountStaticPasswordDlg</name>
    <message>
        <source>请输入密码！</source>
        <translation>Enter the password!</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>密码错误，请重新输入</source>
        <translation>Wrong password, enter it again</translation>
    </message>
</context>
<context>
    <name>AlarmWidget</name>
    <message>
        <source>自动切换模板</source>
        <translation>Auto switch template</translation>
    </message>
    <message>
        <source>重新检测</source>
        <translation>Re-detect</translation>
    </message>
    <message>
        <source>通过</source>
        <translation>Pass</translation>
    </message>
    <message>
        <source>加入模板</source>
        <translation>Add Template</translation>
    </message>
    <message>
        <source>忽略报警点</source>
        <translation>Ignore Alarm P</translation>
    </message>
    <message>
        <source>设置保存失败！</source>
        <translation>The setting was not saved!</translation>
    </message>
</context>
<context>
    <name>CComp_DialogFrame</name>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>CComp_ProgressDialog</name>
    <message>
        <source>please wait...</source>
        <translation>please wait...</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
</context>
<context>
    <name>CComp_SimpMsgBox</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>CameraParamDlg</name>
    <message>
        <source>亮度</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>增益</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>清晰度</source>
        <translation>Sharpness</translation>
    </message>
    <message>
        <source>真实度</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CammerSingleton</name>
    <message>
        <source>颜色斑点</source>
        <translation>Color Spot</translation>
    </message>
    <message>
        <source>AI缺陷</source>
        <translation>AI Defect</translation>
    </message>
    <message>
        <source>温度检测</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>最小面积</source>
        <translation>Min Area</translation>
    </message>
    <message>
        <source>最大面积</source>
        <translation>Max Area</translation>
    </message>
    <message>
        <source>最小灰度</source>
        <translation>Min Gray</translation>
    </message>
    <message>
        <source>最大灰度</source>
        <translation>Max Gray</translation>
    </message>
    <message>
        <source>灵敏度</source>
        <translation>Sensitivity</translation>
    </message>
    <message>
        <source>报警面积</source>
        <translation>Alarm Area</translation>
    </message>
    <message>
        <source>过滤尺寸</source>
        <translation>Filter Size</translation>
    </message>
    <message>
        <source>%1次检测</source>
        <translation>Detection %1</translation>
    </message>
    <message>
        <source>成品检测</source>
        <translation>Product Detection</translation>
    </message>
    <message>
        <source>模腔检测</source>
        <translation>Mold Detection</translation>
    </message>
    <message>
        <source>确定要同步%1参数到%2吗？</source>
        <translation>Sync the parameters of %1 to %2?</translation>
    </message>
</context>
<context>
    <name>CammerWidget</name>
    <message>
        <source>颜色斑点</source>
        <translation>Color Spot</translation>
    </message>
    <message>
        <source>AI缺陷</source>
        <translation>AI Defect</translation>
    </message>
    <message>
        <source>温度检测</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>红色最小</source>
        <translation>Red min</translation>
    </message>
    <message>
        <source>绿色最小</source>
        <translation>Green min</translation>
    </message>
    <message>
        <source>蓝色最小</source>
        <translation>Blue min</translation>
    </message>
    <message>
        <source>面积最小</source>
        <translation>Area min</translation>
    </message>
    <message>
        <source>红色最大</source>
        <translation>Red max</translation>
    </message>
    <message>
        <source>绿色最大</source>
        <translation>Green max</translation>
    </message>
    <message>
        <source>蓝色最大</source>
        <translation>Blue max</translation>
    </message>
    <message>
        <source>面积最大</source>
        <translation>Area max</translation>
    </message>
    <message>
        <source>相似度</source>
        <translation>Similarity</translation>
    </message>
    <message>
        <source>报警面积</source>
        <translation>Alarm area</translation>
    </message>
    <message>
        <source>最小尺寸</source>
        <translation>Min size</translation>
    </message>
    <message>
        <source>缩小倍数</source>
        <translation>Reduction</translation>
    </message>
    <message>
        <source>模板 设定中</source>
        <translation>Template setting</translation>
    </message>
    <message>
        <source>%1次重检中</source>
        <translation>Re-check %1</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>取样完</source>
        <translation>Sampled</translation>
    </message>
    <message>
        <source>注意：温度检测算法最多有10个顶点！</source>
        <translation>Note: a temperature area has at most 10 vertices!</translation>
    </message>
    <message>
        <source>同步至
%1</source>
        <translation>Sync to
%1</translation>
    </message>
    <message>
        <source>%1图片数 %2 / %3</source>
        <translation>%1 pictures %2 / %3</translation>
    </message>
    <message>
        <source> 当前CCD连接失败,
请检查连线及相机连接!</source>
        <translation> Camera connection failed,
please check the cable and the camera!</translation>
    </message>
    <message>
        <source>双击结束</source>
        <translation>Double-click to end</translation>
    </message>
    <message>
        <source>%1号相机 %2%3</source>
        <translation>Cam %1 %2 %3</translation>
    </message>
    <message>
        <source>颜色：</source>
        <translation>Color: </translation>
    </message>
    <message>
        <source>总数 %1      帧率 %2</source>
        <translation>Total %1      FPS %2</translation>
    </message>
    <message>
        <source>同步参数</source>
        <translation>Sync Param</translation>
    </message>
    <message>
        <source>隐藏</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>微调</source>
        <translation>Fine Tune</translation>
    </message>
    <message>
        <source>忽略点文件保存失败：%1</source>
        <translation>The ignore points could not be saved: %1</translation>
    </message>
    <message>
        <source>模板文件保存失败：%1</source>
        <translation>The template could not be saved: %1</translation>
    </message>
</context>
<context>
    <name>DataExport</name>
    <message>
        <source>正在导出</source>
        <translation>Export in progress</translation>
    </message>
    <message>
        <source>开始数据导出,
导出进度可在主界面右下角查看</source>
        <translation>Data export started,
the progress is shown at the bottom right of the main screen</translation>
    </message>
    <message>
        <source>数据导出失败：%1</source>
        <translation>Data export failed: %1</translation>
    </message>
</context>
<context>
    <name>DateSeletDialog</name>
    <message>
        <source>时间：</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>1天</source>
        <translation>1 day</translation>
    </message>
    <message>
        <source>7天</source>
        <translation>7 days</translation>
    </message>
    <message>
        <source>1个月</source>
        <translation>1 month</translation>
    </message>
    <message>
        <source>6个月</source>
        <translation>6 months</translation>
    </message>
    <message>
        <source>1年</source>
        <translation>1 year</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Start date</translation>
    </message>
    <message>
        <source>结束时间</source>
        <translation>End date</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DrawROIWidget</name>
    <message>
        <source>警告：该次检测没有启用！</source>
        <translation>Warning: this detection is not enabled!</translation>
    </message>
    <message>
        <source>结束画四边形</source>
        <translation>End Quadrilateral</translation>
    </message>
    <message>
        <source>结束画圆形</source>
        <translation>End Circle</translation>
    </message>
    <message>
        <source>结束手势区域</source>
        <translation>End Gesture</translation>
    </message>
    <message>
        <source>结束区域复制</source>
        <translation>End Copy</translation>
    </message>
    <message>
        <source>模板文件保存失败：%1</source>
        <translation>Template file not saved: %1</translation>
    </message>
    <message>
        <source>相机%1的区域参数保存失败，修改未生效！</source>
        <translation>The area parameters of camera %1 were not saved; the changes are not in effect!</translation>
    </message>
</context>
<context>
    <name>EditAutoFocusBox</name>
    <message>
        <source>缩小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
</context>
<context>
    <name>ExportDataSelectDlg</name>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>未选择要导出的文件，请重新选择</source>
        <translation>No files selected for export,
please select again</translation>
    </message>
</context>
<context>
    <name>FeatureParamDlg</name>
    <message>
        <source>不检测此模密码保护</source>
        <translation>Password for skipping a cycle</translation>
    </message>
    <message>
        <source>添加为模板密码保护</source>
        <translation>Password for adding a template</translation>
    </message>
    <message>
        <source>停止检测密码保护</source>
        <translation>Password for stopping detection</translation>
    </message>
    <message>
        <source>参数设置错误，需要人脸
识别与密码至少选择一种</source>
        <translation>Wrong setting: choose face login,
password login or both</translation>
    </message>
</context>
<context>
    <name>IOSpecialFeaturesDialog</name>
    <message>
        <source>开始检测后忽略的周期数</source>
        <translation>Cycles ignored after detection starts</translation>
    </message>
    <message>
        <source>停止检测后达到触发次数后提示</source>
        <translation>Notice after this many triggers while detection is stopped</translation>
    </message>
    <message>
        <source>模腔检测OK达到次数后报警提示</source>
        <translation>Alarm after this many OK mould checks</translation>
    </message>
    <message>
        <source>屏蔽顶针信号的周期数</source>
        <translation>Cycles with the ejector signal masked</translation>
    </message>
    <message>
        <source>成品NG时，开关安全门后直接跳过，并复检模腔</source>
        <translation>Product NG: skip once the safety door opens and closes, and recheck the mould</translation>
    </message>
    <message>
        <source>模腔NG时输出，并定时解除</source>
        <translation>Output on mould NG, released after a time</translation>
    </message>
    <message>
        <source>先开安全门才能解除警报</source>
        <translation>The alarm clears only after the safety door opens</translation>
    </message>
    <message>
        <source>不检测此模信号解除</source>
        <translation>The skip-this-mould signal clears the alarm</translation>
    </message>
    <message>
        <source>安全门开/关</source>
        <translation>Safety door open/closed</translation>
    </message>
</context>
<context>
    <name>IOStatusWidget</name>
    <message>
        <source>周期 %1 秒
</source>
        <translation>Cycle %1 s
</translation>
    </message>
    <message>
        <source>生产计数无法保存！
计数继续在内存中进行，
请联系供应商。</source>
        <translation>Counts cannot be saved!
Counting goes on in memory;
please contact the supplier.</translation>
    </message>
</context>
<context>
    <name>ImageDiskNotices</name>
    <message>
        <source>存图磁盘已经插入</source>
        <translation>The image storage disk has been inserted</translation>
    </message>
    <message>
        <source>警告：存图磁盘已拔出或是
接触不良，请确认！</source>
        <translation>Warning: the image storage disk has been removed or
has a poor contact, please check!</translation>
    </message>
    <message>
        <source>存图磁盘已拔出或是接触不良</source>
        <translation>The image storage disk has been removed or has a poor contact</translation>
    </message>
</context>
<context>
    <name>IndexButton</name>
    <message>
        <source>抓拍</source>
        <translation>Snap</translation>
    </message>
    <message>
        <source>连续采集</source>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>外部触发</source>
        <translation>External trig</translation>
    </message>
</context>
<context>
    <name>InternalParamWidget</name>
    <message>
        <source>缺陷检测：灵敏度</source>
        <translation>Defect: sensitivity</translation>
    </message>
    <message>
        <source>默认值</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>最小值</source>
        <translation>Minimum</translation>
    </message>
    <message>
        <source>最大值</source>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>缺陷检测：报警面积</source>
        <translation>Defect: alarm area</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>灵敏度设置出错，请重新设置</source>
        <translation>The sensitivity is wrong, please set it again</translation>
    </message>
    <message>
        <source>报警面积设置出错，请重新设置</source>
        <translation>The alarm area is wrong, please set it again</translation>
    </message>
</context>
<context>
    <name>LoginSelectDlg</name>
    <message>
        <source>请验证人脸或输入密码登录</source>
        <translation>Log in by face or by password</translation>
    </message>
    <message>
        <source>人脸</source>
        <translation>Face</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>MaintenanceActions</name>
    <message>
        <source>不是可识别的更新包（.tar.gz、.tar.xz、.rar、.zip）：
%1</source>
        <translation>Not a known update package (.tar.gz, .tar.xz, .rar, .zip):
%1</translation>
    </message>
    <message>
        <source>更新包复制失败，系统未重启，请检查U盘后重试！</source>
        <translation>The update package could not be copied; the system did not restart.
Check the USB disk and try again!</translation>
    </message>
    <message>
        <source>更新包中的系统文件无效，未被采用：
%1</source>
        <translation>The system files of the update are invalid and were not used:
%1</translation>
    </message>
    <message>
        <source>出厂参数包缺失或复制失败，系统未重启！</source>
        <translation>The factory package is missing or could not be copied;
the system did not restart!</translation>
    </message>
    <message>
        <source>系统时间设置失败，时间未修改！</source>
        <translation>The system time could not be set; the time is unchanged!</translation>
    </message>
</context>
<context>
    <name>ManufacturerDialog</name>
    <message>
        <source>厂家参数</source>
        <translation>Manufacturer settings</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>否</source>
        <translation>NO</translation>
    </message>
    <message>
        <source>是</source>
        <translation>YES</translation>
    </message>
</context>
<context>
    <name>ModifyAccountDlg</name>
    <message>
        <source>姓名</source>
        <translation>Name</translation>
    </message>
</context>
<context>
    <name>NetworkDialogStyle</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>NetworkManager</name>
    <message>
        <source>网卡设置脚本无法启动</source>
        <translation>The network card script could not be started</translation>
    </message>
    <message>
        <source>网卡设置脚本出错(退出码 %1)</source>
        <translation>The network card script failed (exit code %1)</translation>
    </message>
    <message>
        <source>网卡设置脚本超时(%1 秒)已被终止，网卡信息未更新</source>
        <translation>The network card script timed out (%1 s) and was stopped; the network card information was not updated</translation>
    </message>
    <message>
        <source>无法找到网卡信息 请联系开发人员!!</source>
        <translation>No network card information found, please contact the developer!!</translation>
    </message>
    <message>
        <source>网卡文件写入失败: %1</source>
        <translation>The network card file could not be written: %1</translation>
    </message>
</context>
<context>
    <name>NetworkSettingDialog</name>
    <message>
        <source>正在保存网卡设置…</source>
        <translation>Saving the network card settings…</translation>
    </message>
</context>
<context>
    <name>Network_CardItem</name>
    <message>
        <source>优先启用</source>
        <translation>Preferred</translation>
    </message>
</context>
<context>
    <name>Network_CardItem_SetDia</name>
    <message>
        <source>网卡设置</source>
        <translation>Network card settings</translation>
    </message>
    <message>
        <source>wifi名称:</source>
        <translation>Wifi name:</translation>
    </message>
    <message>
        <source>优先</source>
        <translation>Preferred</translation>
    </message>
    <message>
        <source>IP 地址无效: %1</source>
        <translation>Invalid IP address: %1</translation>
    </message>
    <message>
        <source>子网掩码无效: %1</source>
        <translation>Invalid subnet mask: %1</translation>
    </message>
    <message>
        <source>默认网关无效: %1</source>
        <translation>Invalid default gateway: %1</translation>
    </message>
    <message>
        <source>DNS 无效: %1</source>
        <translation>Invalid DNS: %1</translation>
    </message>
    <message>
        <source>wifi名称无效 (1 到 32 字节, 不含控制字符)</source>
        <translation>Invalid wifi name (1 to 32 bytes, no control characters)</translation>
    </message>
    <message>
        <source>wifi密码无效 (最多 64 个字符, 不含控制字符)</source>
        <translation>Invalid wifi password (at most 64 characters, no control characters)</translation>
    </message>
</context>
<context>
    <name>NewAccountDlg</name>
    <message>
        <source>账号</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>请输入账号名称！</source>
        <translation>Enter the account name!</translation>
    </message>
    <message>
        <source>账号不能为空，请输入</source>
        <translation>Enter the account name</translation>
    </message>
    <message>
        <source>该账号已经存在，请重新输入</source>
        <translation>Account exists, enter another</translation>
    </message>
    <message>
        <source>账号名称含有不允许的字符或过长，
请重新输入</source>
        <translation>The name has a forbidden
character or is too long</translation>
    </message>
    <message>
        <source>该名称不能用作账号，请重新输入</source>
        <translation>This name cannot be an account, enter another</translation>
    </message>
</context>
<context>
    <name>NumCharInput</name>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>ParamGroupActions</name>
    <message>
        <source>参数组名称不可用：不能以“.”开头，不能含“/”或控制字符，
且不能超过255字节，请重新输入！</source>
        <translation>This group name cannot be used: it must not start with ".",
contain "/" or control characters or be longer than 255 bytes.
Please enter another name!</translation>
    </message>
    <message>
        <source>参数组备份失败，原有参数组保持不变！</source>
        <translation>The parameter group backup failed; the existing group is unchanged!</translation>
    </message>
    <message>
        <source>需要切换的工程不存在！</source>
        <translation>The group to switch to does not exist!</translation>
    </message>
    <message>
        <source>参数组还原不完整，设备将重启！</source>
        <translation>The parameter group was restored incompletely; the device will restart!</translation>
    </message>
    <message>
        <source>参数组删除失败！</source>
        <translation>The parameter group could not be deleted!</translation>
    </message>
</context>
<context>
    <name>ParameterManager</name>
    <message>
        <source>出厂参数文件无法恢复，系统不会重启！
请联系供应商！</source>
        <translation>The factory parameter file could not be restored, the system does not restart!
Please contact the supplier!</translation>
    </message>
</context>
<context>
    <name>PermissionSettingDlg</name>
    <message>
        <source>权限设置--%1</source>
        <translation>Permissions--%1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>PlatformLinkPage</name>
    <message>
        <source>无法启动ping程序</source>
        <translation>The ping program could not be started</translation>
    </message>
    <message>
        <source>是否开启API接口功能</source>
        <translation>Enable the API interface</translation>
    </message>
    <message>
        <source>联网设置保存失败：%1</source>
        <translation>The network link settings could not be saved: %1</translation>
    </message>
    <message>
        <source>无效的目标：请输入IPv4地址或主机名（字母、数字、“.”和“-”，不以“-”开头）</source>
        <translation>Invalid target: enter an IPv4 address or a host name (letters, digits, "." and "-", not starting with "-")</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>未登录</source>
        <translation>Not logged in</translation>
    </message>
    <message>
        <source>系统未检测到相机，请检查连线及相机！
是否确认进入系统？</source>
        <translation>No camera detected, check wiring and cameras!
Enter the system?</translation>
    </message>
    <message>
        <source>系统检测相机数量增加，
是否重新启动确认变更？</source>
        <translation>More cameras detected,
restart to confirm the change?</translation>
    </message>
    <message>
        <source>系统检测到相机数量减少，请排查原因！
是否确认进入系统？</source>
        <translation>Fewer cameras detected, find the cause!
Enter the system?</translation>
    </message>
    <message>
        <source>系统检测到当前相机已被更换，
是否重新启动进行加载？</source>
        <translation>A camera has been replaced,
restart to load it?</translation>
    </message>
    <message>
        <source>输入%1</source>
        <translation>Input %1</translation>
    </message>
    <message>
        <source>输出%1</source>
        <translation>Output %1</translation>
    </message>
    <message>
        <source>闭合</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Break</translation>
    </message>
    <message>
        <source>%1由%2转为%3，%2的持续时间为%4秒</source>
        <translation>%1 changed from %2 to %3, %2 lasted %4 s</translation>
    </message>
    <message>
        <source>模块权限</source>
        <translation>Modules</translation>
    </message>
    <message>
        <source>输入输出</source>
        <translation>I/O</translation>
    </message>
    <message>
        <source>高级参数</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>新建账户</source>
        <translation>New accounts</translation>
    </message>
    <message>
        <source>网络参数</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>操作权限</source>
        <translation>Operations</translation>
    </message>
    <message>
        <source>添加为模板</source>
        <translation>Add template</translation>
    </message>
    <message>
        <source>不检测此模</source>
        <translation>Skip cycle</translation>
    </message>
    <message>
        <source>重新取样</source>
        <translation>Resample</translation>
    </message>
    <message>
        <source>停止检测</source>
        <translation>Stop detection</translation>
    </message>
    <message>
        <source>删除模板</source>
        <translation>Del. template</translation>
    </message>
    <message>
        <source>设置权限</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>系统参数</source>
        <translation>System</translation>
    </message>
    <message>
        <source>区域设置</source>
        <translation>Areas</translation>
    </message>
    <message>
        <source>厂家权限</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>特殊功能</source>
        <translation>Special functions</translation>
    </message>
</context>
<context>
    <name>RecordViewer</name>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
</context>
<context>
    <name>ResStatisticsDatabase</name>
    <message>
        <source>生产统计文件已损坏，已另存备份，
今日统计重新开始。</source>
        <translation>The statistics file was damaged
and is kept aside;
today&apos;s statistics start again.</translation>
    </message>
</context>
<context>
    <name>ResStatisticsParam</name>
    <message>
        <source>生产统计文件无法保存！
统计继续在内存中进行，
请联系供应商。</source>
        <translation>Statistics cannot be saved!
Counting goes on in memory;
please contact the supplier.</translation>
    </message>
</context>
<context>
    <name>RiDoWizard</name>
    <message>
        <source>加载界面中...</source>
        <translation>Loading the interface...</translation>
    </message>
    <message>
        <source>加载记录...</source>
        <translation>Loading records...</translation>
    </message>
    <message>
        <source>配置通讯</source>
        <translation>Configuring communication</translation>
    </message>
    <message>
        <source>相机打开失败，请检查连线！</source>
        <translation>Camera failed to open, check the wiring!</translation>
    </message>
    <message>
        <source>模式: </source>
        <translation>Mode: </translation>
    </message>
    <message>
        <source>全部文件</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>测试图</source>
        <translation>Test images</translation>
    </message>
    <message>
        <source>模板图</source>
        <translation>Template images</translation>
    </message>
    <message>
        <source>OK警报图</source>
        <translation>OK alarm images</translation>
    </message>
    <message>
        <source>NG警报图</source>
        <translation>NG alarm images</translation>
    </message>
    <message>
        <source>操作记录</source>
        <translation>Operation records</translation>
    </message>
    <message>
        <source>数据导出中</source>
        <translation>Exporting data</translation>
    </message>
    <message>
        <source>生产统计导出中%1%</source>
        <translation>Exporting statistics %1%</translation>
    </message>
    <message>
        <source>存图磁盘已经插入</source>
        <translation>Image disk inserted</translation>
    </message>
    <message>
        <source>警告：存图磁盘已拔出或是
接触不良，请确认！</source>
        <translation>Warning: the image disk was pulled out or
has a bad contact, please check!</translation>
    </message>
    <message>
        <source>存图磁盘已拔出或是接触不良</source>
        <translation>Image disk pulled out or bad contact</translation>
    </message>
    <message>
        <source>成功登录</source>
        <translation> logged in</translation>
    </message>
    <message>
        <source>成功登出</source>
        <translation> logged out</translation>
    </message>
</context>
<context>
    <name>SaveImageSettingDailog</name>
    <message>
        <source>储存天数</source>
        <translation>Days kept</translation>
    </message>
    <message>
        <source>启用磁盘存储图片记录</source>
        <translation>Save image records to the disk</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Shutdown</name>
    <message>
        <source>重启正在等待存储设备：
存储设备恢复写入后将再次尝试重启。</source>
        <translation>The restart waits for the storage device:
it is tried again once the device
takes writes again.</translation>
    </message>
    <message>
        <source>关机正在等待存储设备：
存储设备恢复写入后将再次尝试关机。</source>
        <translation>The power-off waits for the storage device:
it is tried again once the device
takes writes again.</translation>
    </message>
</context>
<context>
    <name>Slider</name>
    <message>
        <source>+ 1</source>
        <translation>+ 1</translation>
    </message>
    <message>
        <source>- 1</source>
        <translation>- 1</translation>
    </message>
</context>
<context>
    <name>SpecialFeaturesDialog</name>
    <message>
        <source>外触发并报警停机时，切换为实时图像</source>
        <translation>On an external trigger with an alarm stop, switch to the live image</translation>
    </message>
    <message>
        <source>连续复制区域</source>
        <translation>Copy areas repeatedly</translation>
    </message>
    <message>
        <source>多边形起始点不连接</source>
        <translation>Leave polygons open at their start point</translation>
    </message>
    <message>
        <source>不显示NG数</source>
        <translation>Hide the NG count</translation>
    </message>
    <message>
        <source>显示采集模式切换按钮</source>
        <translation>Show the capture-mode button</translation>
    </message>
    <message>
        <source>显示忽略报警点</source>
        <translation>Show ignore alarm points</translation>
    </message>
    <message>
        <source>相机单独取样</source>
        <translation>Sample each camera on its own</translation>
    </message>
    <message>
        <source>全部保存为测试图片</source>
        <translation>Save every image as a test image</translation>
    </message>
    <message>
        <source>相机掉线优化</source>
        <translation>Camera disconnect handling</translation>
    </message>
    <message>
        <source>不启用不检测此模</source>
        <translation>Disable "don't detect this mould"</translation>
    </message>
    <message>
        <source>不启用加为模板</source>
        <translation>Disable "add as template"</translation>
    </message>
    <message>
        <source>不启用实时↔模板</source>
        <translation>Disable live ↔ template</translation>
    </message>
</context>
<context>
    <name>SplashFrame</name>
    <message>
        <source>程序加载中..</source>
        <translation>Program loading..</translation>
    </message>
</context>
<context>
    <name>StatisticsWidget</name>
    <message>
        <source>到</source>
        <translation>to</translation>
    </message>
    <message>
        <source>早班: 从</source>
        <translation>Day from</translation>
    </message>
    <message>
        <source>晚班: 从</source>
        <translation>Night from</translation>
    </message>
    <message>
        <source>开始生产统计数据导出
导出进度可在主界面右下角查看</source>
        <translation>Production statistics export started.
The progress shows at the bottom right of the main screen.</translation>
    </message>
    <message>
        <source>生产统计数据导出失败，请检查U盘后重试！</source>
        <translation>Statistics export failed, please check the USB disk and try again!</translation>
    </message>
</context>
<context>
    <name>StatisticsWiring</name>
    <message>
        <source>生产统计导出中%1%</source>
        <translation>Exporting statistics %1%</translation>
    </message>
</context>
<context>
    <name>ValueParamDlg</name>
    <message>
        <source>参数设置</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>自动登出</source>
        <translation>Auto logout</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
</context>
<context>
    <name>VersionDownloadDialog</name>
    <message>
        <source>下载失败</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>下载失败
版本包无法写入磁盘</source>
        <translation>Download failed
The version package could not be written to the disk</translation>
    </message>
    <message>
        <source>下载失败
安装目录备份失败</source>
        <translation>Download failed
The installation folder could not be backed up</translation>
    </message>
    <message>
        <source>下载失败
服务器应答%1，不是版本包</source>
        <translation>Download failed
The server answered %1, not a version package</translation>
    </message>
    <message>
        <source>下载失败
版本包超过%1 MB上限</source>
        <translation>Download failed
The version package exceeds the limit of %1 MB</translation>
    </message>
    <message>
        <source>下载失败
磁盘空间不足</source>
        <translation>Download failed
Not enough disk space</translation>
    </message>
    <message>
        <source>下载失败
文件不是%1格式的版本包</source>
        <translation>Download failed
The file is not a version package in %1 format</translation>
    </message>
    <message>
        <source>下载失败
文件不完整</source>
        <translation>Download failed
The file is incomplete</translation>
    </message>
    <message>
        <source>下载失败
文件大小与列表不符</source>
        <translation>Download failed
The file size does not match the list</translation>
    </message>
    <message>
        <source>下载失败
网络中断或超时</source>
        <translation>Download failed
The network was interrupted or timed out</translation>
    </message>
    <message>
        <source>下载失败
备份无法保存</source>
        <translation>Download failed
The backup could not be saved</translation>
    </message>
    <message>
        <source>下载失败
服务器未给出文件大小，无法确认文件完整</source>
        <translation>Download failed
The server gave no file size: the file cannot be confirmed complete</translation>
    </message>
    <message>
        <source>已停止下载
旧版本包和备份未改动</source>
        <translation>Download stopped
The older package and backup are unchanged</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>Previous page</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Next page</translation>
    </message>
    <message>
        <source>是否开始下载该版本?</source>
        <translation>Start downloading this version?</translation>
    </message>
    <message>
        <source>下载中...</source>
        <translation>Downloading...</translation>
    </message>
    <message>
        <source>下载成功
重启后自动更新</source>
        <translation>Download complete
The update is installed at the next restart</translation>
    </message>
    <message>
        <source>版本库</source>
        <translation>Version library</translation>
    </message>
</context>
<context>
    <name>WarnDialog</name>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>WizardParaWidget</name>
    <message>
        <source>选择投影数据文件目录</source>
        <translation>Choose the update package</translation>
    </message>
    <message>
        <source>  取代</source>
        <translation>  Replace</translation>
    </message>
    <message>
        <source>  同步</source>
        <translation>  Sync</translation>
    </message>
    <message>
        <source>2D降噪</source>
        <translation>2D noise reduction</translation>
    </message>
    <message>
        <source>3D降噪</source>
        <translation>3D noise</translation>
    </message>
    <message>
        <source>AI缺陷算法</source>
        <translation>AI defect algorithm</translation>
    </message>
    <message>
        <source>IO记录</source>
        <translation>IO record</translation>
    </message>
    <message>
        <source>NG时警报声音不输出</source>
        <translation>No alarm sound on NG</translation>
    </message>
    <message>
        <source>一键添加所有相机模板</source>
        <translation>Add templates of all cameras at once</translation>
    </message>
    <message>
        <source>停止检测切断输出4</source>
        <translation>Cut output 4 when detection stops</translation>
    </message>
    <message>
        <source>停止检测时禁止顶针</source>
        <translation>No ejector when detection stops</translation>
    </message>
    <message>
        <source>厂家参数</source>
        <translation>Factory param</translation>
    </message>
    <message>
        <source>参数保存失败！
修改只在本次运行有效，重启后丢失。</source>
        <translation>The parameters could not be saved!
The changes hold for this run only and are lost at the next start.</translation>
    </message>
    <message>
        <source>可修改特殊参数</source>
        <translation>Special parameters editable</translation>
    </message>
    <message>
        <source>合模时切断顶针输出</source>
        <translation>Cut ejector output when clamping</translation>
    </message>
    <message>
        <source>四边形替代矩形</source>
        <translation>Quadrilateral instead of rectangle</translation>
    </message>
    <message>
        <source>图像放大缩小</source>
        <translation>Image zoom</translation>
    </message>
    <message>
        <source>复检延时</source>
        <translation>Recheck DLY</translation>
    </message>
    <message>
        <source>存图设置</source>
        <translation>Image saving</translation>
    </message>
    <message>
        <source>安全门触发模腔检测</source>
        <translation>Safety door triggers mold check</translation>
    </message>
    <message>
        <source>对比度</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>干扰屏蔽</source>
        <translation>Debounce</translation>
    </message>
    <message>
        <source>忽略面积</source>
        <translation>Ignore area</translation>
    </message>
    <message>
        <source>成品检测NG时不输出顶针，报警不停机</source>
        <translation>No ejector on product NG, alarm without stop</translation>
    </message>
    <message>
        <source>成品模板为NG图</source>
        <translation>Product templates are NG images</translation>
    </message>
    <message>
        <source>成品模腔OK和NG时各输出脉冲</source>
        <translation>Pulse on product and mold OK and NG</translation>
    </message>
    <message>
        <source>检测信号分离</source>
        <translation>Separate detection signals</translation>
    </message>
    <message>
        <source>模腔模板为NG图</source>
        <translation>Mold templates are NG images</translation>
    </message>
    <message>
        <source>此设备不支持AI算法功能，
如有需求，请联系公司进行升级！</source>
        <translation>This device does not support the AI algorithm;
please contact the supplier for an upgrade!</translation>
    </message>
    <message>
        <source>温度检测算法</source>
        <translation>Temperature algorithm</translation>
    </message>
    <message>
        <source>温度范围</source>
        <translation>Temperature range</translation>
    </message>
    <message>
        <source>白平衡</source>
        <translation>White bal.</translation>
    </message>
    <message>
        <source>结果统计</source>
        <translation>Result statistics</translation>
    </message>
    <message>
        <source>缺陷检测边缘忽略</source>
        <translation>Ignore edges in defect detection</translation>
    </message>
    <message>
        <source>缺陷算法默认值</source>
        <translation>Defect defaults</translation>
    </message>
    <message>
        <source>记录内容</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>距离</source>
        <translation>Distance</translation>
    </message>
    <message>
        <source>输入信号复位重检</source>
        <translation>Recheck on input reset</translation>
    </message>
    <message>
        <source>运行记录</source>
        <translation>Op-Record</translation>
    </message>
    <message>
        <source>连续画区域</source>
        <translation>Draw areas continuously</translation>
    </message>
    <message>
        <source>连续采集定时检测</source>
        <translation>Timed detection in continuous capture</translation>
    </message>
    <message>
        <source>重检延时</source>
        <translation>Recheck DLY</translation>
    </message>
    <message>
        <source>锐化</source>
        <translation>Sharpness</translation>
    </message>
    <message>
        <source>颜色斑点算法</source>
        <translation>Color spot algorithm</translation>
    </message>
    <message>
        <source>饱和度</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>网络异常无法访问</source>
        <translation>Network error: the server cannot be reached</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>相机等待完毕...</source>
        <translation>Camera waiting completed...</translation>
    </message>
    <message>
        <source>加载应用程序...</source>
        <translation>load an application...</translation>
    </message>
    <message>
        <source>配置网卡中...</source>
        <translation>Configuring network cards...</translation>
    </message>
    <message>
        <source>等待相机开启...</source>
        <translation>Waiting for the cameras...</translation>
    </message>
</context>
</TS>
