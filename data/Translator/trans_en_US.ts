<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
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
    <name>NumCharInput</name>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>未登录</source>
        <translation>Unlogged</translation>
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
    <name>SplashFrame</name>
    <message>
        <source>程序加载中..</source>
        <translation>Program loading..</translation>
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
    <name>IOStatusWidget</name>
    <message>
        <source>周期 %1 秒
</source>
        <translation>Cycle %1 s
</translation>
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
</TS>
