uniform sampler2D texA;
uniform sampler2D texB;
uniform float weight;

void main()
{
    vec4 o = texture2D(texA, gl_TexCoord[0].st);
    vec4 b = texture2D(texB, gl_TexCoord[0].st);
    float a = b.a * weight;
    gl_FragColor = toTarget(vec4(o.rgb * (1.0 - a) + b.rgb * weight, o.a));
}
